// The project around a Papervision3D export: the project folder with its Flash document and the copy of
// the ActionScript library, and the ActionScript main class KTMain.

#include "export/CExportData.h"
#include "export/KTPapervision3DFilter.h"
#include "export/KTTextEscape.h"
#include "foundation/KTString.h"
#include "movie/KTExportData.h"
#include "platform/ProgramFolder.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSceneObject.h"
#include "scene/CSpotLightObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A static inside the function is built on first use, so the bytes can be set even while other
// static objects are still being constructed. The setter and PrepareProject both work on this one
// vector, which all filters in the process share.
std::vector<unsigned char>& TemplateBytes() {
    static std::vector<unsigned char> bytes;
    return bytes;
}

// Built on first use like TemplateBytes and shared by all filters. An empty text means that no
// folder has been set.
std::string& InstallationFolderText() {
    static std::string folder;
    return folder;
}

// The set folder wins. Setting an empty text goes back to the default, which is worked out anew on
// each call.
fs::path InstallationFolderPath() {
    if (!InstallationFolderText().empty())
        return InstallationFolderText();
    return platform::ProgramFolder().parent_path();
}

// A NaN or an infinity would be printed as a word such as "nan" or "inf", which is no number in
// ActionScript, so it becomes 0 before it goes into the main class.
double Finite(double v) {
    return std::isfinite(v) ? v : 0.0;
}

// The main class; every line ends with a carriage return and a line feed.
const char* const kMainClass =
    "/*\n"
    " * KTMain.as\n"
    " * The main class of a Papervision3D project exported by Kalvo 3D. It loads the exported COLLADA\n"
    " * document, places a camera and a light like the scene's, turns the scene with a trackball and\n"
    " * zooms with the mouse wheel.\n"
    " * Permission is granted to use, copy, modify and distribute this file freely.\n"
    " */\n"
    "package\n"
    "{\n"
    "\timport flash.display.*;\n"
    "\timport flash.events.*;\n"
    "\timport flash.utils.Dictionary;\n"
    "\timport org.ascollada.*;\n"
    "\timport org.papervision3d.cameras.*;\n"
    "\timport org.papervision3d.materials.*;\n"
    "\timport org.papervision3d.materials.utils.*;\n"
    "\timport org.papervision3d.materials.shadematerials.*;\n"
    "\timport org.papervision3d.objects.*;\n"
    "\timport org.papervision3d.objects.parsers.*;\n"
    "\timport org.papervision3d.lights.*;\n"
    "\timport org.papervision3d.scenes.*;\n"
    "\timport org.papervision3d.render.*;\n"
    "\timport org.papervision3d.view.*;\n"
    "\timport org.papervision3d.core.*;\n"
    "\timport org.papervision3d.core.math.*;\n"
    "\timport org.papervision3d.core.proto.*;\n"
    "\timport org.papervision3d.events.FileLoadEvent;\n"
    "\n"
    "\tpublic class KTMain extends MovieClip\n"
    "\t{\n"
    "\t\tpublic var mCamera:Camera3D;\n"
    "\t\tpublic var mCollada:DAE;\n"
    "\t\tpublic var mSceneCenter:Number3D;\n"
    "\t\tpublic var mRenderer:BasicRenderEngine;\n"
    "\t\tpublic var mViewport:Viewport3D;\n"
    "\t\tpublic var mLight:PointLight3D;\n"
    "\t\tprivate var mContainer:Sprite;\n"
    "\t\tprivate var mRadius:Number;\n"
    "\t\tprivate var mRootNode:DisplayObject3D;\n"
    "\t\tprivate var mRotationAnchor:Number3D;\n"
    "\t\tprivate var mScene:Scene3D;\n"
    "\t\tprivate var mTarget:DisplayObject3D;\n"
    "\t\tprivate var mWheelZoomAmount:Number = 1.10;\n"
    "\n"
    "\t\tpublic function KTMain()\n"
    "\t\t{\n"
    "\t\t\tstage.quality = \"HIGH\";\n"
    "\t\t\tstage.scaleMode = \"noScale\";\n"
    "\t\t\taddEventListener(Event.ENTER_FRAME, KTOnEnterFrame);\n"
    "\t\t\tstage.addEventListener(MouseEvent.MOUSE_DOWN, KTMouseDownHandler);\n"
    "\t\t\tstage.addEventListener(MouseEvent.MOUSE_UP, KTMouseUpHandler);\n"
    "\t\t\tstage.addEventListener(MouseEvent.MOUSE_WHEEL, KTMouseWheelHandler);\n"
    "\t\t\tmRotationAnchor = new Number3D();\n"
    "\t\t\tKTInitialize();\n"
    "\t\t}\n"
    "\n"
    "\t\tprivate function KTInitialize():void\n"
    "\t\t{\n"
    "\t\t\tmContainer = new Sprite();\n"
    "\t\t\taddChild(mContainer);\n"
    "\t\t\tmContainer.x = %u;\n"
    "\t\t\tmContainer.y = %u;\n"
    "\t\t\tmViewport = new Viewport3D(%u, %u, true, true);\n"
    "\t\t\taddChild(mViewport);\n"
    "\t\t\tmRenderer = new BasicRenderEngine();\n"
    "\t\t\tmScene = new Scene3D();\n"
    "\t\t\tmTarget = new DisplayObject3D();\n"
    "\t\t\tmCamera = new Camera3D();\n"
    "\t\t\tmCamera.x = %g;\n"
    "\t\t\tmCamera.y = %g;\n"
    "\t\t\tmCamera.z = %g;\n"
    "\t\t\tmTarget.x = %g;\n"
    "\t\t\tmTarget.y = %g;\n"
    "\t\t\tmTarget.z = %g;\n"
    "\t\t\tmCamera.target = mTarget;\n"
    "\t\t\tmCamera.zoom = 1.0;\n"
    "\t\t\tmCamera.fov = %g;\n"
    "\t\t\tmSceneCenter = new Number3D(%g, %g, %g);\n"
    "\t\t\tmLight = new PointLight3D();\n"
    "\t\t\tmLight.x = %g;\n"
    "\t\t\tmLight.y = %g;\n"
    "\t\t\tmLight.z = %g;\n"
    "\t\t\tmCollada = new DAE();\n"
    "\t\t\tmCollada.addEventListener(FileLoadEvent.LOAD_COMPLETE, KTOnFileLoaded, false, 0, true);\n"
    "\t\t\tmCollada.load(\"%s\");\n"
    "\t\t}\n"
    "\n"
    "\t\tprivate function KTOnFileLoaded(event:FileLoadEvent):void\n"
    "\t\t{\n"
    "\t\t\tmRootNode = mCollada;\n"
    "\t\t\tKTProcessChildrenMaterials(mCollada);\n"
    "\t\t\tmScene.addChild(mCollada);\n"
    "\t\t}\n"
    "\n"
    "\t\tprivate function KTProcessChildrenMaterials(object:DisplayObject3D):void\n"
    "\t\t{\n"
    "\t\t\tKTProcessChildMaterials(object);\n"
    "\t\t\tfor each (var child:DisplayObject3D in object.children)\n"
    "\t\t\t\tKTProcessChildrenMaterials(child);\n"
    "\t\t}\n"
    "\n"
    "\t\tprivate function KTProcessChildMaterials(object:DisplayObject3D):void\n"
    "\t\t{\n"
    "\t\t\tif (object.materials)\n"
    "\t\t\t\tfor each (var material:MaterialObject3D in object.materials.materialsByName)\n"
    "\t\t\t\t\tmaterial.doubleSided = true;\n"
    "\t\t}\n"
    "\n"
    "\t\tprivate function KTOnEnterFrame(event:Event):void\n"
    "\t\t{\n"
    "\t\t\tmRenderer.renderScene(mScene, mCamera, mViewport);\n"
    "\t\t}\n"
    "\n"
    "\t\tprivate function KTTrackballPoint():Number3D\n"
    "\t\t{\n"
    "\t\t\tvar p:Number3D = new Number3D(mContainer.mouseX, mContainer.mouseY, 0);\n"
    "\t\t\tvar d:Number = mRadius * mRadius - p.x * p.x - p.y * p.y;\n"
    "\t\t\tp.z = d < 0 ? 0 : Math.sqrt(d);\n"
    "\t\t\treturn p;\n"
    "\t\t}\n"
    "\n"
    "\t\tprivate function KTMouseDownHandler(event:MouseEvent):void\n"
    "\t\t{\n"
    "\t\t\tmRadius = Math.min(mContainer.x, mContainer.y);\n"
    "\t\t\tmRotationAnchor = KTTrackballPoint();\n"
    "\t\t\tstage.addEventListener(MouseEvent.MOUSE_MOVE, KTMouseMoveHandler);\n"
    "\t\t}\n"
    "\n"
    "\t\tprivate function KTMouseMoveHandler(event:MouseEvent):void\n"
    "\t\t{\n"
    "\t\t\tvar current:Number3D = KTTrackballPoint();\n"
    "\t\t\tvar a:Number3D = mRotationAnchor.clone();\n"
    "\t\t\tvar b:Number3D = current.clone();\n"
    "\t\t\tif (a.z == 0 || b.z == 0) { a.z = 0; b.z = 0; }\n"
    "\t\t\ta.normalize();\n"
    "\t\t\tb.normalize();\n"
    "\t\t\tvar axis:Number3D = Number3D.cross(a, b);\n"
    "\t\t\taxis.normalize();\n"
    "\t\t\tvar angle:Number = Math.acos(Math.max(-1, Math.min(1, Number3D.dot(a, b))));\n"
    "\t\t\tKTRotateScene(axis, angle);\n"
    "\t\t\tmRotationAnchor = current;\n"
    "\t\t}\n"
    "\n"
    "\t\tprivate function KTMouseUpHandler(event:MouseEvent):void\n"
    "\t\t{\n"
    "\t\t\tstage.removeEventListener(MouseEvent.MOUSE_MOVE, KTMouseMoveHandler);\n"
    "\t\t}\n"
    "\n"
    "\t\tprivate function KTMouseWheelHandler(event:MouseEvent):void\n"
    "\t\t{\n"
    "\t\t\tif (event.delta > 0)\n"
    "\t\t\t\tmCamera.zoom *= mWheelZoomAmount;\n"
    "\t\t\telse\n"
    "\t\t\t\tmCamera.zoom /= mWheelZoomAmount;\n"
    "\t\t}\n"
    "\n"
    "\t\tpublic function KTZoomInScene(factor:Number):void\n"
    "\t\t{\n"
    "\t\t\tmCamera.zoom *= factor;\n"
    "\t\t}\n"
    "\n"
    "\t\tpublic function KTZoomOutScene(factor:Number):void\n"
    "\t\t{\n"
    "\t\t\tmCamera.zoom /= factor;\n"
    "\t\t}\n"
    "\n"
    "\t\tprivate function KTRotateScene(axis:Number3D, angle:Number):void\n"
    "\t\t{\n"
    "\t\t\tif (!mRootNode || isNaN(angle))\n"
    "\t\t\t\treturn;\n"
    "\t\t\tvar turned:Number3D = axis.clone();\n"
    "\t\t\tMatrix3D.multiplyVector3x3(mCamera.transform, turned);\n"
    "\t\t\tturned.x = -turned.x;\n"
    "\t\t\tmRootNode.x -= -mSceneCenter.x;\n"
    "\t\t\tmRootNode.y -= -mSceneCenter.y;\n"
    "\t\t\tmRootNode.z -= mSceneCenter.z;\n"
    "\t\t\tmRootNode.transform.calculateMultiply(Matrix3D.rotationMatrix(turned.x, turned.y, turned.z, angle),\n"
    "\t\t\t\tmRootNode.transform);\n"
    "\t\t\tmRootNode.x += -mSceneCenter.x;\n"
    "\t\t\tmRootNode.y += -mSceneCenter.y;\n"
    "\t\t\tmRootNode.z += mSceneCenter.z;\n"
    "\t\t}\n"
    "\t}\n"
    "}";

// Puts a carriage return before each line feed. The input must have bare line feeds, since a
// carriage return already there would be doubled. The reserve allows for one line break in 16
// characters, and the string simply grows when there are more.
std::string Crlf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Every folder below the root, at any depth, as relative paths, each before the folders inside it.
void ListFolders(const fs::path& root, const fs::path& relative, std::vector<fs::path>& out, int depth) {
    // Bounds the recursion. The first call passes 0, so folders down to 65 levels below the root
    // are listed and deeper ones are left out.
    if (depth > 64)
        return;
    std::error_code ec;
    std::vector<fs::path> here;
    // A folder that cannot be opened yields no entries instead of an exception, so it stays in its
    // parent's list but adds nothing below itself.
    for (fs::directory_iterator it(root / relative, ec), end; !ec && it != end; it.increment(ec)) {
        // Links to folders are left out, so a link that points back up the tree cannot lead the
        // recursion round in a circle.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            here.push_back(relative / it->path().filename());
    }
    // The order in which a directory iterator delivers entries is unspecified. Sorting makes the
    // walk the same on each run.
    std::sort(here.begin(), here.end());
    for (const fs::path& folder : here) {
        // The folder goes in before the recursion adds its subfolders, which gives the
        // parent-first order that PrepareProject follows when it makes the copies.
        out.push_back(folder);
        ListFolders(root, folder, out, depth + 1);
    }
}

// Copies the bytes unchanged through a 64 KB buffer, replacing the content of a target that
// exists. It answers false when either file cannot be opened.
bool CopyFileInBlocks(const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!in || !out)
        return false;
    std::vector<char> block(65536);
    while (in) {
        in.read(block.data(), std::streamsize(block.size()));
        // The last read normally comes up short and sets the stream's fail state, yet its bytes
        // still count, so the amount is taken from gcount and written before the loop tests the
        // stream again. A file of 70000 bytes goes over as 65536 and then 4464. One of exactly
        // 65536 needs a second read that delivers 0 and writes nothing.
        const std::streamsize n = in.gcount();
        if (n > 0)
            out.write(block.data(), n);
    }
    return bool(out);
}

} // namespace

// The bytes are copied, so the caller may release its buffer afterwards. A null pointer counts as
// size 0 and empties the template, after which PrepareProject makes projects without a Flash
// document.
void KTPapervision3DFilter::SetProjectTemplate(const void* bytes, size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    TemplateBytes().assign(p, p + (bytes ? size : 0));
}

void KTPapervision3DFilter::SetInstallationFolder(const std::string& folder) {
    InstallationFolderText() = folder;
}

// There are two outcomes. If the chosen document exists, only the data is filled in. Otherwise a
// project folder is made and both the data and the settings are pointed at it, so the caller finds
// a changed output folder in its settings. With folder "/work" and file name "car.dae" the project
// is "/work/car", holding "car.fla" and the library copy.
bool KTPapervision3DFilter::PrepareProject(KTExportData& data, CExportData& settings, int renderWidth,
                                           int renderHeight) {
    // Forget what an earlier export recorded before anything here can fail. Otherwise a later
    // DiscardOutput could remove the output of that earlier, successful export.
    m_createdProjectFolder.clear();
    m_writtenFiles.clear();
    data.m_renderWidth = renderWidth;
    data.m_renderHeight = renderHeight;
    const std::string folder = settings.m_outputFolder.GetString();
    std::string fileName = settings.m_outputFileName.GetString();
    KTString extension;
    // Without a usable string from the resources the extension is "dae", so a completed file name
    // cannot end in a bare dot.
    if (!extension.LoadString(188) || extension.IsEmpty())
        extension = "dae";
    std::string base;
    // The last dot decides: "car" becomes "car.dae" with base "car", while "car.v2.dae" stays as
    // it is and has base "car.v2".
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) {
        base = fileName;
        fileName += "." + std::string(extension.GetString());
    } else {
        base = fileName.substr(0, dot);
    }
    // These folders hold for an export over an existing document. For a new project they are
    // replaced further down, once its folder has been made.
    data.m_fileName = fileName.c_str();
    data.m_folder = folder.c_str();
    data.m_extension = extension;
    data.m_baseName = base.c_str();
    data.m_imageFolder = folder.c_str();

    const fs::path chosen = fs::path(folder) / settings.m_outputFileName.GetString();
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as an
    // existing file.
    const bool exists = fs::exists(fs::symlink_status(chosen, ec));
    // A missing file may be reported through the error code too. That is the normal start of a new
    // export, so it passes, while other errors, such as a denied access, refuse the export.
    if (ec && ec != std::errc::no_such_file_or_directory) {
        AddError(KTString(FormatText("The place %s cannot be written to.", chosen.c_str()).c_str()));
        return false;
    }
    // Exporting again needs no new project. m_createdProjectFolder stays empty, which makes
    // DiscardOutput remove single files and leave the folder around them alone.
    if (exists)
        return true;
    const std::string chosenText = chosen.string();
    const size_t cut = chosenText.rfind('.');
    // A dot inside the folder part is not the start of an extension. For "/work.v1/car" the last
    // dot is at 5, below the folder's length of 8, so the whole path names the project. For
    // "/work/car.dae" it is at 9, beyond the length of 5, which gives "/work/car".
    const fs::path project = cut == std::string::npos || cut < folder.size() ? chosenText : chosenText.substr(0, cut);
    // Anything under that name refuses the export, be it a file, a folder or a link. A failed
    // export removes the project folder as a whole, so it must not be one that held something
    // before.
    if (fs::exists(fs::symlink_status(project, ec))) {
        AddError(KTString(FormatText("The project folder %s exists already.", project.c_str()).c_str()));
        return false;
    }
    // create_directory makes one level, so the output folder itself must exist. It returns false
    // without an error when the directory is already there, and testing the result as well catches
    // a folder that appeared since the check above.
    if (!fs::create_directory(project, ec) || ec) {
        AddError(KTString(FormatText("The project folder %s could not be made.", project.c_str()).c_str()));
        return false;
    }
    // Recorded as soon as the folder exists and before the first file goes into it, so that
    // DiscardOutput can clear up after a failure from here on.
    m_createdProjectFolder = project.string();
    settings.m_outputFolder = project.c_str();
    data.m_folder = project.c_str();
    data.m_imageFolder = project.c_str();
    const auto& bytes = TemplateBytes();
    // A missing template is not an error. The project is then made without its Flash document.
    if (!bytes.empty()) {
        const fs::path fla = project / (base + ".fla");
        std::ofstream out(fla, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Closing before the test matters, because buffered bytes may fail to reach the disk only
        // then. The same test covers a file that could not be opened.
        out.close();
        if (!out) {
            AddError(KTString(FormatText("The file %s could not be written.", fla.c_str()).c_str()));
            DiscardOutput();
            return false;
        }
    }

    // The ActionScript library of the installation, folder by folder (files directly in its root and
    // files without an extension stay behind).
    fs::path install = InstallationFolderPath();
    const fs::path source = install / "ASClasses" / "Papervision3D" / "src";
    std::vector<fs::path> folders;
    // Without an installed library the list stays empty, and the project is made without the copy.
    if (fs::is_directory(source, ec))
        ListFolders(source, fs::path(), folders, 0);
    for (const fs::path& relative : folders) {
        const fs::path target = project / relative;
        // create_directories also returns false when the folder is already there, so only a false
        // result together with an error skips the folder.
        if (!fs::create_directories(target, ec) && ec)
            continue;
        for (fs::directory_iterator it(source / relative, ec), end; !ec && it != end; it.increment(ec)) {
            // A link to a regular file passes this test and is copied as its content. The standard
            // library takes a name such as ".name" to have no extension, so such files are left
            // out as well.
            if (!it->is_regular_file(ec) || !it->path().has_extension())
                continue;
            CopyFileInBlocks(it->path(), target / it->path().filename());
        }
    }
    return true;
}

// Gathers the camera, the centre of the bounding sphere and one light from the scene, fills them
// into kMainClass and writes the result under the path that Track gives. m_output and m_scene must
// be set before the call; without them it answers false and adds no error text.
bool KTPapervision3DFilter::WriteMainClass() {
    if (!m_output || !m_scene)
        return false;
    CVector eye, target;
    // This angle stays in use when the export has no camera.
    double fov = 45.0;
    if (m_camera) {
        eye = m_camera->GetWorldOrigin();
        target = m_camera->GetWorldPivot();
        fov = m_camera->GetViewAngle();
    }
    const CVector centre = m_scene->GetBoundingSphere().GetCenter();
    // A camera whose pivot lies exactly on its own position has no viewing direction, so it is
    // aimed at the centre of the scene instead.
    if (eye.x == target.x && eye.y == target.y && eye.z == target.z)
        target = centre;
    CVector light;
    bool found = false;
    // The main class has a single point light. The scene's first light gives its position,
    // whatever kind of light it is.
    if (C3DObject* first = m_scene->GetLight(0)) {
        light = first->GetWorldOrigin();
        found = true;
    }
    // Only a scene without lights of its own gets here. The first system light that is not a
    // spotlight is taken, and the null after the last one ends the search.
    for (int i = 0; !found && m_scene->GetSystemLight(i); ++i) {
        C3DObject* system = m_scene->GetSystemLight(i);
        if (!dynamic_cast<CSpotLightObject*>(system)) {
            light = system->GetWorldOrigin();
            found = true;
        }
    }
    // A slash is added unless the folder is empty or already ends in one: "/work/car" gives
    // "/work/car/KTMain.as", and an empty folder gives the bare file name.
    const std::string path = std::string(m_output->m_folder.GetString()) +
                             (m_output->m_folder.IsEmpty() || m_output->m_folder.Right(1) == "/" ? "" : "/") +
                             "KTMain.as";
    // The file to write may be a temporary beside an earlier KTMain.as, so the stream must open
    // this path and not the final one. An empty answer means that Track refused and has already
    // added the error.
    const std::string written = Track(path);
    if (written.empty())
        return false;
    std::string name = m_output->m_fileName.GetString();
    std::string quoted;
    // The name ends up between quotes in the script, so quotes and backslashes get a backslash
    // before them: a"b becomes a\"b. Line breaks are dropped because they would end the string
    // literal too early.
    for (char c : name) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        if (c != '\n' && c != '\r')
            quoted += c;
    }
    // The arguments must match the placeholders of kMainClass in number, type and order: four
    // unsigned, thirteen doubles and one string. The container sits at 275, 200, the middle of the
    // 550 by 400 viewport, and the script takes the smaller of the two, 200, as the trackball
    // radius. The eye and target change sign in z. %g keeps six significant digits, so 1234.5678
    // is written as 1234.57.
    const std::string text =
        FormatText(kMainClass, 275u, 200u, 550u, 400u, Finite(eye.x), Finite(eye.y), Finite(-eye.z), Finite(target.x),
                   Finite(target.y), Finite(-target.z), Finite(fov), Finite(centre.x), Finite(centre.y),
                   Finite(centre.z), Finite(light.x), Finite(light.y), Finite(light.z), quoted.c_str());
    // Binary mode leaves the line ends as Crlf made them. A text stream on Windows would add a
    // second carriage return.
    std::ofstream out(written, std::ios::binary | std::ios::trunc);
    if (out) {
        const std::string body = Crlf(text) + "\n";
        out.write(body.data(), std::streamsize(body.size()));
        out.close();
    }
    // True both when the file could not be opened and when writing or closing failed. The message
    // names the final path, since the temporary's name would mean nothing to the user.
    if (!out) {
        AddError(KTString(FormatText("ERROR: Can't open file %s\n.", path.c_str()).c_str()));
        return false;
    }
    return true;
}
