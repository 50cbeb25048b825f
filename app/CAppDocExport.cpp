// The document's scene exports that do not go through the vector movie: 3DS geometry and the FreeSpin3D
// object spin (3DS geometry beside a parameter file).
#include "app/CAppDoc.h"

#include "app/CAppView.h"
#include "app/CKalvo3DApp.h"
#include "app/CommandIds.h"
#include "app/KTExportXAMLSettings.h"
#include "app/Prompts.h"
#include "export/KTPapervision3DFilter.h"
#include "export/KTTextEscape.h"
#include "export/KTXAML3DExportData.h"
#include "foundation/CMatrix.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"
#include "import/C3DSFilter.h"
#include "platform/MessageBox.h"
#include "modeler/ui/KTTextureBakerDialog.h"
#include "movie/KTExportData.h"
#include "render/KTProjection.h"
#include "scene/CCameraObject.h"
#include "scene/C3DObject.h"
#include "scene/CSceneObject.h"
#include "scene/CTransform.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/utils.h>

#include <uuid/uuid.h>

#include <cstdio>
#include <filesystem>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The numeric ids in this block are string resources, loaded through Text when a box or a file
// prompt needs them.
constexpr unsigned kAppTitleId = 0xE000;
constexpr unsigned kGeometryExtensionId = 163;
constexpr unsigned k3DSFilterId = 178;
constexpr unsigned kSpinFilterId = 190;
constexpr unsigned kSpinExtensionId = 191;
constexpr unsigned kParameterFileId = 3089;
constexpr unsigned kProjectExtensionId = 188;
constexpr unsigned kProjectFilterId = 189;
constexpr unsigned kFileProblemId = 523;
constexpr unsigned kBakeQuestionId = 6150;
constexpr unsigned kXamlFilterId = 269;
constexpr unsigned kXamlExtensionId = 467;
constexpr unsigned kProjectFileFilterId = 290;
constexpr unsigned kProjectFileExtensionId = 491;
constexpr char kSelectFirstText[] = "Please select an object first.";
constexpr char kMemoryProblemText[] =
    "Memory problem encountered, check to see if there is enough available memory.\n";
// The name is fixed, so two spin exports into the same folder use the same parameter file;
// AllowReplacing asks before that happens.
constexpr char kParameterFileName[] = "RvParameters.xml";
constexpr char kBitmapTextureWarning[] =
    "Warning:\n\nScenes containing bitmap texture materials  \nwill not include "
    "those textures when copied  \nto the clipboard.";

// A new GUID as upper-case text.
std::string NewProjectGuid() {
    uuid_t id;
    uuid_generate(id);
    // A GUID in text form has 36 characters, and the array holds one more for the terminating
    // zero.
    char text[37];
    uuid_unparse_upper(id, text);
    return text;
}

KTString Text(unsigned id) {
    KTString text;
    text.LoadString(id);
    return text;
}

// Shows the text under the application's title and returns the answer, which callers compare with
// kAnswerYes for Yes/No questions.
int Box(const std::string& text, unsigned style) {
    return platform::ShowMessageBox(text, Text(kAppTitleId).GetString(), style);
}

std::string FolderOf(const std::string& path) {
    // "/out/car.3ds" gives "/out"; a bare file name gives an empty string.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The title up to its last '.'.
std::string WithoutExtension(const std::string& title) {
    // Only the last part is cut: "robot.v2.doc" becomes "robot.v2", and a title without a dot
    // comes back unchanged.
    const size_t dot = title.find_last_of('.');
    return dot == std::string::npos ? title : title.substr(0, dot);
}

// The failure box of a geometry export: the heading, the error text and the warnings; else the warnings
// alone.
void ReportExport(const std::string& heading, const KTString& error, const KTString& warnings) {
    // An empty error text means success, so the heading is used only when there is an error; with
    // neither error nor warnings no box appears.
    if (!error.IsEmpty()) {
        std::string text = heading + error.GetString();
        if (!warnings.IsEmpty())
            text += std::string("\nWarnings:\n") + warnings.GetString();
        Box(text, platform::kMessageOk | platform::kMessageIconError);
    } else if (!warnings.IsEmpty()) {
        Box(warnings.GetString(), platform::kMessageOk | platform::kMessageIconWarning);
    }
}

// The parameter file of a FreeSpin3D export, in the last export folder.
std::string SpinParameterPath() {
    // Reads g_ExportFolder at the time of the call, so it must run after PromptExportPath has
    // stored the folder the user chose.
    std::string folder = g_ExportFolder.GetString();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + kParameterFileName;
}

// Asks before files that exist are replaced; true when none exists or the answer is Yes.
bool AllowReplacing(const std::vector<std::string>& paths) {
    std::string existing;
    for (const std::string& path : paths) {
        // With an error code the file system calls do not throw; a path that cannot be examined
        // counts as not existing.
        std::error_code ec;
        // A folder of that name is not replaced: writing there fails with its own message.
        if (std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec))
            existing += "\n" + path;
    }
    if (existing.empty())
        return true;
    const std::string text = "The FreeSpin3D export writes its geometry and its parameters into files that "
                             "already exist:\n" +
                             existing + "\n\nDo you want to replace them?";
    // An answer other than Yes, such as closing the box, counts as a refusal.
    return Box(text, platform::kMessageYesNo | platform::kMessageIconWarning) == platform::kAnswerYes;
}

// Numbers as " %g" in the C locale.
std::string Number(double value) {
    // The classic locale keeps '.' as the decimal point whatever the user's language, since a
    // decimal comma would clash with the commas that separate the camera values. With six
    // significant digits 0.1234567 becomes " 0.123457" and 2.0 becomes " 2".
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(6);
    out << ' ' << value;
    return out.str();
}

} // namespace

// The scene and selection commands of one format share a handler, which tells them apart by the
// event id.
void CAppDoc::BindExportCommands() {
    for (int id : {cmd::kExport3DSScene, cmd::kExport3DSSelection})
        Bind(wxEVT_MENU, &CAppDoc::OnExport3DS, this, id);
    for (int id : {cmd::kExportSpinScene, cmd::kExportSpinSelection})
        Bind(wxEVT_MENU, &CAppDoc::OnExportFreeSpin3D, this, id);
    Bind(wxEVT_MENU, &CAppDoc::OnCopySceneAsXaml, this, cmd::kCopySceneAsXaml);
    Bind(wxEVT_MENU, &CAppDoc::OnExportXaml, this, cmd::kExportXaml);
    for (int id : {cmd::kExportPapervisionScene, cmd::kExportPapervisionSelection})
        Bind(wxEVT_MENU, &CAppDoc::OnExportPapervision3D, this, id);
}

// True means the command must stop: it works on the selection and nothing is selected. The user
// has then already been told, so callers just return.
bool CAppDoc::NeedsSelection(int command) const {
    const bool selectionCommand = command == cmd::kExport3DSSelection ||
                                  command == cmd::kExportSpinSelection ||
                                  command == cmd::kExportPapervisionSelection;
    if (!selectionCommand || m_selected != nullptr)
        return false;
    Box(kSelectFirstText, platform::kMessageOk | platform::kMessageIconWarning);
    return true;
}

// Joins the last export folder and the document title without its extension; PromptExportPath
// splits the result into folder and file name again.
std::string CAppDoc::InitialExportName() const {
    std::string name = g_ExportFolder.GetString();
    if (!name.empty() && name.back() != '/')
        name += '/';
    return name + WithoutExtension(GetTitle().utf8_string());
}

// Asks for a target file. On success it sets path and moves g_ExportFolder to the chosen folder,
// which SpinParameterPath and OnExportXaml read afterwards; on cancel it leaves both as they were
// and returns false.
bool CAppDoc::PromptExportPath(const std::string& initialName, unsigned filterId,
                               const std::string& extension, std::string& path) {
    FilePromptRequest request;
    request.kind = FilePromptKind::kSave;
    request.initialFolder = FolderOf(initialName);
    const size_t slash = initialName.find_last_of('/');
    request.fileName = slash == std::string::npos ? initialName : initialName.substr(slash + 1);
    request.filter = Text(filterId).GetString();
    request.defaultExtension = extension;
    request.parent = GetMainFrame();
    const PromptAnswer answer = PromptForFile(request);
    if (!answer.ok || answer.paths.empty())
        return false;
    path = answer.paths.front();
    g_ExportFolder = KTString(FolderOf(path).c_str());
    return true;
}

// False means the user cancelled the baking dialog or it could not be loaded, and the export must
// end. Answering No to the question returns true with default options, so the export goes on
// without settings from the dialog.
bool CAppDoc::AskBakeOptions(BakeOptions& options) {
    // Values from an earlier use of the caller's structure are wiped before the question is asked.
    options = BakeOptions();
    if (Box(Text(kBakeQuestionId).GetString(), platform::kMessageYesNo | platform::kMessageIconQuestion) !=
        platform::kAnswerYes)
        return true;
    KTTextureBakerDialog dialog(GetMainFrame());
    if (!dialog.IsLoaded() || dialog.ShowModal() != wxID_OK)
        return false;
    const KTTextureBakerDialog::Settings& settings = dialog.GetSettings();
    options.bake = 1;
    options.alpha = settings.alpha;
    options.size = settings.size;
    options.level = settings.level;
    return true;
}

// --- 3DS (10946, 10951).

void CAppDoc::OnExport3DS(wxCommandEvent& event) {
    // The scene is tested first, so without one the command ends silently, with no request to
    // select an object.
    if (m_scene == nullptr || NeedsSelection(event.GetId()))
        return;
    // A null object stands for the whole scene from here on.
    C3DObject* object = event.GetId() == cmd::kExport3DSSelection ? m_selected : nullptr;
    // The proposed name is built before the questions; cancelling either the baking options or the
    // file prompt ends the command with nothing written.
    const std::string initial = InitialExportName();
    BakeOptions options;
    if (!AskBakeOptions(options))
        return;
    std::string path;
    if (!PromptExportPath(initial, k3DSFilterId, Text(kGeometryExtensionId).GetString(), path))
        return;
    KTString warnings;
    const KTString error = Export3DS(KTString(path.c_str()), warnings, object, &options);
    ReportExport(FormatText("Unable to create 3DS file: %s\n\n", path.c_str()), error, warnings);
}

// Writes the scene or one object as 3DS geometry and returns the error text, empty on success.
// Warnings are replaced in both cases, so a caller has to look at them even when no error comes
// back. Null options mean no texture baking, as in the FreeSpin3D export.
KTString CAppDoc::Export3DS(const KTString& path, KTString& warnings, C3DObject* object,
                            const BakeOptions* options) {
    KTString error;
    warnings.Empty();
    C3DSFilter filter;
    wxBusyCursor wait;
    // The progress display opened here is taken down by HideProgress below, after the filter's
    // texts have been collected.
    ShowProgress(0, nullptr, nullptr);
    SetProgressText("Exporting 3DS geometry");
    SetProgressRange(0, 100);
    SetProgressPos(0);
    // The filter gets pointers to the document's own scene, animation and extent, not copies; it
    // is a local object and is gone when this method returns.
    filter.m_scene = m_scene;
    filter.m_animationParameters = &m_animation;
    filter.m_extent = &m_extent;
    // The document is passed as the user data that accompanies the four callbacks for progress,
    // texts and cancelling.
    filter.m_userData = this;
    filter.m_progressCallback = DocProgressCallback;
    filter.m_statusCallback = DocProgressTextCallback;
    filter.m_detailCallback = DocProgressSubTextCallback;
    filter.m_cancelCallback = DocCancelCallback;
    // The baking bit is set or cleared explicitly, so the result does not depend on the flags the
    // filter starts with.
    if (options != nullptr && options->bake != 0) {
        filter.m_resultFlags |= C3DSFilter::kBakeTextures;
        filter.SetBakingOptions(options->alpha, options->size, options->level);
    } else {
        filter.m_resultFlags &= ~C3DSFilter::kBakeTextures;
    }
    // Running out of memory becomes an ordinary error text, so the progress display is still
    // closed and the caller reports it like other failures.
    try {
        if (!filter.Export(path.GetString(), this, object))
            error = filter.GetErrorText(false);
    } catch (KTMemoryException* e) {
        // The exception arrives as a pointer and has to be released by the handler that catches
        // it.
        e->Delete();
        error = KTString(kMemoryProblemText) + filter.GetErrorText(true);
    }
    // Read after success and failure alike, so that warnings gathered before a failure are shown
    // along with it.
    warnings = filter.GetLogText(false);
    SetProgressPos(100);
    HideProgress();
    return error;
}

// --- FreeSpin3D (11014, 11015).

void CAppDoc::OnExportFreeSpin3D(wxCommandEvent& event) {
    if (m_scene == nullptr || NeedsSelection(event.GetId()))
        return;
    C3DObject* object = event.GetId() == cmd::kExportSpinSelection ? m_selected : nullptr;
    std::string chosen;
    if (!PromptExportPath(InitialExportName(), kSpinFilterId, Text(kSpinExtensionId).GetString(), chosen))
        return;
    // The geometry file: the chosen path up to and including its last '.', and the 3DS extension.
    const size_t dot = chosen.find_last_of('.');
    const size_t slash = chosen.find_last_of('/');
    // A dot before the last slash belongs to a folder name and is not taken for an extension: in
    // "/out.v2/car" the dot is at 4 and the slash at 7, so the chosen path is kept whole.
    // "/out/car.abc" is cut to "/out/car.".
    std::string geometry = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                               ? chosen
                               : chosen.substr(0, dot + 1);
    geometry += Text(kGeometryExtensionId).GetString();
    // The chosen file itself is never written: the two files that are get their own question.
    if (!AllowReplacing({geometry, SpinParameterPath()}))
        return;
    // The geometry goes first and the parameters follow only if it produced no error; warnings do
    // not hold them back.
    KTString warnings;
    const KTString error =
        Export3DS(KTString(geometry.c_str()), warnings, nullptr == object ? nullptr : object, nullptr);
    ReportExport(FormatText("Unable to create FreeSpin3D file: %s\n\n", chosen.c_str()), error, warnings);
    if (error.IsEmpty())
        WriteSpinParameters(geometry, object);
}

// Builds the parameter file as text without writing it. The triangle count sets the frame numbers,
// view 0 supplies the camera matrix and the projection, and the geometry path is stored as the
// file to load.
std::string CAppDoc::SpinParameterText(const std::string& geometryPath, C3DObject* object) const {
    // Counts the selected object if there is one, otherwise the whole scene.
    C3DSurfaceCounter counter;
    (object != nullptr ? object : static_cast<C3DObject*>(m_scene))->CountSurfaces(counter, true);
    const int triangles = counter.triangles;
    // Starts from the values for heavy geometry; fewer triangles give more frames. 5200 triangles
    // fail the first test and pass the second, giving 36 by 19, while exactly 8000 keeps 18 by 9.
    int frameX = 18, frameY = 9;
    if (triangles < 4000)
        frameX = 72, frameY = 37;
    else if (triangles < 6000)
        frameX = 36, frameY = 19;
    else if (triangles < 8000)
        frameX = 24, frameY = 13;
    std::string camera;
    int perspective = 1;
    // Without a view camera the Camera value is written empty.
    if (C3DObject* viewCamera = GetViewCamera(0)) {
        const CMatrix& m = viewCamera->GetTransform()->matrix;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column) {
                // Writes 16 values row by row. The comma goes before every value but the first,
                // and Number adds a leading space, so an identity matrix starts " 1, 0, 0, 0, 0,
                // 1".
                if (!camera.empty())
                    camera += ',';
                camera += Number(m.m[row][column]);
            }
    }
    // Perspective stays 1 when there is no view 0 to ask.
    if (CAppView* view = GetView(0))
        perspective = view->GetProjection().IsOrthographic() ? 0 : 1;
    // The path ends up inside a quoted attribute, so characters with a meaning in XML have to be
    // escaped.
    const std::string fileName = EscapeXml(geometryPath, true);
    std::string text;
    // The reserved size is an estimate that saves reallocations; the text may grow past it.
    text.reserve(400 + fileName.size() + camera.size());
    // The line ends are spelled out as CR LF, which is why WriteSpinParameters opens the file in
    // binary mode.
    text += "<Rvl_XML>\r\n  <FramesData>\r\n\r\n    <AngleX V=\"360\" />\r\n    <AngleY V=\"180\" />\r\n";
    text += FormatText("    <FrameX V=\"%d\" />\r\n    <FrameY V=\"%d\" />\r\n\r\n", frameX, frameY);
    text += "    <RotationCenterIndex V=\"-1\" />\r\n\r\n    <FileName V=\"";
    text += fileName;
    text += "\" />\r\n\r\n    <Camera V=\"";
    text += camera;
    text += FormatText("\" />\r\n\r\n    <Perspective V=\"%d\" />\r\n\r\n  </FramesData>\r\n</Rvl_XML>\r\n\n",
                       perspective);
    return text;
}

// Writes the parameters beside the geometry that was just exported. If that fails, the geometry
// file is deleted as well, so a failed export does not leave half of the pair behind.
bool CAppDoc::WriteSpinParameters(const std::string& geometryPath, C3DObject* object) {
    const std::string text = SpinParameterText(geometryPath, object);
    const std::string parameterPath = SpinParameterPath();
    KTFile file;
    KTFileException failure;
    // A failed Open shows up as a false result, a failed Write or Close as an exception; both end
    // in the same message through the written flag.
    bool written = file.Open(parameterPath.c_str(),
                             KTFile::modeWrite | KTFile::modeCreate | KTFile::typeBinary, &failure);
    if (written) {
        try {
            file.Write(text.data(), text.size());
            // Close is inside the try, so a failure while closing also counts as a failed write.
            file.Close();
        } catch (KTFileException* e) {
            e->Delete();
            file.Abort();
            written = false;
        }
    }
    if (!written) {
        Box(Text(kParameterFileId).GetString(), platform::kMessageOk | platform::kMessageIconError);
        std::remove(geometryPath.c_str());
        return false;
    }
    return true;
}

// --- Copy scene as XAML (10936).

CAppView* CAppDoc::XamlView() const {
    // The first of the four views with flag 0x100 wins, and view 0 is the fallback. The result can
    // still be null, which the callers test for.
    for (int i = 0; i < 4; ++i)
        if (CAppView* view = GetView(i); view != nullptr && (view->GetViewFlags() & 0x100) != 0)
            return view;
    return GetView(0);
}

// Copies the export settings and the document's animation and screen data into the writer's data.
// The clipboard copy passes target 0, and OnExportXaml passes the target picked in its dialog,
// where 2 means a whole project.
void CAppDoc::FillXamlOptions(KTXAML3DExportData& data, const CExportData& settings, int target,
                              const KTString& projectName) {
    // Both choices must lie between 0 and 2; a stored value outside that range, such as -1 or 3,
    // falls back to 0.
    data.m_documentKind =
        settings.m_xamlChoiceA >= 0 && settings.m_xamlChoiceA <= 2 ? settings.m_xamlChoiceA : 0;
    data.m_containerKind =
        settings.m_xamlListIndex >= 0 && settings.m_xamlListIndex <= 2 ? settings.m_xamlListIndex : 0;
    data.m_windowFlag = target == 2 ? 2 : 0;
    data.m_title = settings.m_xamlText;
    data.m_projectNamespace = projectName;
    // A new GUID is made on each call, so exporting the same scene twice gives two different
    // project ids.
    data.m_projectGuid = KTString(NewProjectGuid().c_str());
    data.m_classFileName = "Window1";
    data.m_frameRate = 1.0;
    // Turns bit 0x2 of the animation flags into a plain 0 or 1.
    data.m_loop = (m_animation.flags & 0x2) != 0 ? 1 : 0;
    data.m_animationLength = GetAnimationEndTime();
    int width = 0, height = 0;
    GetScreenPixelSize(width, height);
    data.m_width = width;
    data.m_height = height;
}

// Returns the scene as XAML text, or an empty string if there is no scene, the output cannot be
// opened or the writing fails. Callers need only test for empty.
std::string CAppDoc::SceneXamlText() {
    if (m_scene == nullptr)
        return std::string();
    KTXAML3DExportData data;
    // Spaces and hyphens are replaced because the name is used as a namespace: "my car-2.doc"
    // becomes "my_car_2".
    std::string project = WithoutExtension(GetTitle().utf8_string());
    for (char& c : project)
        if (c == ' ' || c == '-')
            c = '_';
    FillXamlOptions(data, GetExportData(), 0, KTString(project.c_str()));
    if (!data.OpenClipboard())
        return std::string();
    CAppView* view = XamlView();
    const bool written =
        m_scene->WriteXamlScene(data, view != nullptr ? view->GetDrawingParameters() : nullptr);
    std::string text;
    // The text is copied out before CloseOutput, since the bytes are read directly from the
    // output's own buffer. If writing failed, the partial content is ignored and the text stays
    // empty.
    if (auto* file = dynamic_cast<KTMemoryFile*>(data.GetOutput()); file != nullptr && written)
        text.assign(reinterpret_cast<const char*>(file->GetData()), size_t(file->GetLength()));
    data.CloseOutput();
    return text;
}

void CAppDoc::OnCopySceneAsXaml(wxCommandEvent&) {
    if (m_scene == nullptr)
        return;
    wxBusyCursor wait;
    // The box only informs the user; the copy goes on once it is closed.
    if (m_scene->AnySurfaceUsesImage(true))
        Box(kBitmapTextureWarning, platform::kMessageOk | platform::kMessageIconWarning);
    // The text is complete before the clipboard is opened, so a failed conversion leaves the
    // previous clipboard content in place.
    const std::string text = SceneXamlText();
    if (text.empty())
        return;
    // The locker opens the clipboard and closes it again when it goes out of scope; if another
    // program holds it, the command ends here.
    wxClipboardLocker lock;
    if (!lock)
        return;
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
    // Flush asks for the data to stay available after the application has closed.
    wxTheClipboard->Flush();
}

// --- Papervision3D project (10992, 10993).

void CAppDoc::OnExportPapervision3D(wxCommandEvent& event) {
    if (m_scene == nullptr || NeedsSelection(event.GetId()))
        return;
    C3DObject* object = event.GetId() == cmd::kExportPapervisionSelection ? m_selected : nullptr;
    // This is a working copy; the document's settings change only when SetExportData is called
    // after the file prompt has been accepted.
    CExportData settings = GetExportData();
    std::string initial = settings.m_outputFolder.GetString();
    if (!initial.empty() && initial.back() != '/')
        initial += '/';
    // The name of the last export is proposed first, and the document title only if none is
    // stored.
    const std::string fileName = settings.m_outputFileName.IsEmpty()
                                     ? GetTitle().utf8_string()
                                     : std::string(settings.m_outputFileName.GetString());
    initial += WithoutExtension(fileName);
    BakeOptions options;
    if (!AskBakeOptions(options))
        return;
    // The prompt is filled in here and not through PromptExportPath, so g_ExportFolder keeps its
    // value; the folder is remembered in the export settings instead.
    FilePromptRequest request;
    request.kind = FilePromptKind::kSave;
    request.initialFolder = FolderOf(initial);
    const size_t slash = initial.find_last_of('/');
    request.fileName = slash == std::string::npos ? initial : initial.substr(slash + 1);
    request.filter = Text(kProjectFilterId).GetString();
    request.defaultExtension = Text(kProjectExtensionId).GetString();
    request.parent = GetMainFrame();
    const PromptAnswer answer = PromptForFile(request);
    if (!answer.ok || answer.paths.empty())
        return;
    const std::string path = answer.paths.front();
    const size_t cut = path.find_last_of('/');
    settings.m_outputFolder = KTString(FolderOf(path).c_str());
    settings.m_outputFileName = KTString((cut == std::string::npos ? path : path.substr(cut + 1)).c_str());
    // The new folder and file name are stored before the export runs, so they are proposed again
    // next time even if it fails.
    SetExportData(&settings);
    KTString error, warnings;
    {
        wxBusyCursor wait;
        ShowProgress(0, nullptr, nullptr);
        SetProgressText("Exporting Papervision3D Project");
        SetProgressRange(0, 100);
        SetProgressPos(0);
        KTPapervision3DFilter filter;
        filter.m_scene = m_scene;
        CAppView* view = XamlView();
        // The camera stays null when there is no view or its camera is not a CCameraObject.
        filter.m_camera = view != nullptr ? dynamic_cast<CCameraObject*>(view->GetCamera()) : nullptr;
        filter.m_animationParameters = &m_animation;
        filter.m_userData = this;
        filter.m_progressCallback = DocProgressCallback;
        filter.m_statusCallback = DocProgressTextCallback;
        filter.m_detailCallback = DocProgressSubTextCallback;
        filter.m_cancelCallback = DocCancelCallback;
        // The size, alpha and level from the dialog are handed over only when baking was chosen.
        if (options.bake != 0) {
            filter.m_options |= KTPapervision3DFilter::kBakeTextures;
            filter.SetExportOptions(options.alpha, options.size, options.level);
        }
        int width = 0, height = 0;
        GetScreenPixelSize(width, height);
        KTExportData data;
        try {
            // Export runs only if PrepareProject succeeded, and a failure of either is read from
            // the same error text.
            if (!filter.PrepareProject(data, settings, width, height) || !filter.Export(&data, this, object))
                error = filter.GetErrorText(false);
        } catch (KTFileException* e) {
            e->Delete();
            // A file error is reported at once and leaves the error text empty, so ReportExport
            // afterwards shows at most the warnings.
            Box(Text(kFileProblemId).GetString(), platform::kMessageOk | platform::kMessageIconWarning);
        } catch (KTMemoryException* e) {
            e->Delete();
            error = KTString(kMemoryProblemText) + filter.GetErrorText(true);
        }
        warnings = filter.GetWarningText(false);
        SetProgressPos(100);
        HideProgress();
    }
    // The report comes after the block, when the progress display is closed and the wait cursor
    // has been released.
    ReportExport(FormatText("Unable to create Papervision3D project: %s\n\n", path.c_str()), error, warnings);
}

// --- XAML (9053).

std::string CAppDoc::InitialXamlName(const CExportData& settings, int target) {
    std::string name = settings.m_outputFolder.GetString();
    if (settings.m_outputFileName.IsEmpty())
        return name;
    std::string file = settings.m_outputFileName.GetString();
    const std::string xaml = Text(kXamlExtensionId).GetString(),
                      project = Text(kProjectFileExtensionId).GetString();
    // Target 2 uses the project file extension and the other targets the XAML one.
    const std::string own = target == 2 ? project : xaml;
    const size_t dot = file.find_last_of('.');
    if (dot != std::string::npos) {
        // The stored extension is put in lower case for the comparison. It is dropped only if it
        // belongs to the other of the two kinds, so the prompt can offer the right one after a
        // change of target; the target's own and unknown extensions stay.
        std::string extension = file.substr(dot + 1);
        for (char& c : extension)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if ((extension == xaml || extension == project) && extension != own)
            file.erase(dot);
    }
    if (!name.empty() && name.back() != '/')
        name += '/';
    return name + file;
}

// Runs the baking question, then the settings dialog, then one of three ways out by target: the
// clipboard for 0, a complete project for 2, and a single XAML file otherwise. Cancelling a dialog
// before the settings are stored leaves the document's export settings unchanged.
void CAppDoc::OnExportXaml(wxCommandEvent& event) {
    if (m_scene == nullptr)
        return;
    BakeOptions options;
    if (!AskBakeOptions(options))
        return;
    KTExportXAMLSettings dialog(GetMainFrame(), GetExportData(), m_scene->HasMorphAnimation());
    if (!dialog.IsLoaded() || dialog.ShowModal() != wxID_OK)
        return;
    CExportData settings = dialog.GetSettings();
    const int target = settings.m_xamlChoiceB;
    if (target == 0) {
        // The settings must be stored before the copy starts, because SceneXamlText takes them
        // from GetExportData and not from the dialog.
        SetExportData(&settings);
        OnCopySceneAsXaml(event);
        return;
    }
    // 5. to 7.
    const unsigned filterId = target == 2 ? kProjectFileFilterId : kXamlFilterId;
    const unsigned extensionId = target == 2 ? kProjectFileExtensionId : kXamlExtensionId;
    std::string path;
    if (!PromptExportPath(InitialXamlName(settings, target), filterId, Text(extensionId).GetString(), path))
        return;
    wxBusyCursor wait;
    const size_t slash = path.find_last_of('/');
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    // PromptExportPath has just set g_ExportFolder to the folder of the chosen path, so it matches
    // the file name stored with it.
    settings.m_outputFolder = g_ExportFolder;
    settings.m_outputFileName = KTString(fileName.c_str());
    SetExportData(&settings);
    // The file name is split into title and extension because OpenOutput takes them separately; a
    // name without a dot gives an empty extension.
    const std::string title = WithoutExtension(fileName);
    const size_t dot = fileName.find_last_of('.');
    const std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
    std::string project = title;
    for (char& c : project)
        if (c == ' ' || c == '-')
            c = '_';
    KTXAML3DExportData data;
    FillXamlOptions(data, settings, target, KTString(project.c_str()));
    // The baking answers are passed on here, as FillXamlOptions does not set these four fields.
    data.m_bakeTextures = options.bake;
    data.m_bakerByte = options.alpha;
    data.m_textureSize = options.size;
    data.m_bakerMode = options.level;
    CAppView* view = XamlView();
    try {
        // The flag carries success from step to step, so after a failure the remaining writing
        // steps are skipped.
        bool written = true;
        if (target == 2) {
            // WriteProject comes first for a project, and the scene output is opened only if it
            // succeeds, with the folder, name and extension held in data.
            written = data.WriteProject(settings);
            if (written)
                written = data.OpenOutput(data.m_folder, data.m_fileName, data.m_extension, true);
        } else {
            written = data.OpenOutput(g_ExportFolder.GetString(), title.c_str(), extension.c_str(), true);
        }
        if (written)
            written = m_scene->WriteXamlScene(data, view != nullptr ? view->GetDrawingParameters() : nullptr);
        // The output is closed after success and failure alike, and before the project file is
        // written.
        data.CloseOutput();
        if (written && target == 2)
            written = data.WriteProjectFile(settings);
        if (!written) {
            // A project that failed part of the way is discarded; a single XAML file needs no such
            // step.
            if (target == 2)
                data.DiscardProject();
            // The writer's own error text is preferred, and the general file message is used when
            // it left none.
            const KTString reason = data.m_errorText.IsEmpty() ? Text(kFileProblemId) : data.m_errorText;
            Box(reason.GetString(), platform::kMessageOk | platform::kMessageIconWarning);
        }
    } catch (KTFileException* e) {
        e->Delete();
        // An exception can skip the CloseOutput call above, so the output is closed here before
        // the message is shown.
        data.CloseOutput();
        Box(Text(kFileProblemId).GetString(), platform::kMessageOk | platform::kMessageIconWarning);
    }
}
