/*
 * Sets up the on-disk Visual Studio project around a XAML scene export and supplies the small
 * text, name, number and time helpers the export writes with. WriteProject has to run first: it
 * settles the namespace, GUID and target folder, and it either makes a fresh project folder or
 * settles beside an existing file. WriteProjectFile then relies on those values and on the
 * resource items gathered by that time. Failures are recorded through Fail and reported as false,
 * and DiscardProject takes back a folder that WriteProject created. The extension DLL's bytes are
 * held once for the process and shared by the exporters.
 */
#include "export/KTXAML3DExportData.h"

#include "export/CExportData.h"
#include "export/KTTextEscape.h"
#include "foundation/KTFile.h"
#include "materials/CMaterial.h"
#include "scene/CMaterialList.h"

#include <uuid/uuid.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The vector lives inside the function, so it is built on first use and does not depend on the
// initialisation order of other globals. It stays empty until SetExtensionsAssembly fills it.
const std::vector<unsigned char>& ExtensionsAssembly() {
    static std::vector<unsigned char> bytes;
    return bytes;
}

// The part before the last "." (the whole text without one).
std::string CutAtLastDot(const std::string& text) {
    const size_t dot = text.rfind('.');
    return dot == std::string::npos ? text : text.substr(0, dot);
}

std::string Crlf(const std::string& text) {
    return WithCrLf(text);
}

// Binary mode keeps the line ends exactly as prepared and lets the DLL pass through unchanged. An
// existing file is truncated.
bool WriteWhole(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(text.data(), std::streamsize(text.size()));
    // Closing before the test flushes the buffer, so a write that fails only at that point, as on
    // a full disk, still returns false.
    out.close();
    return bool(out);
}

std::string NewGuid() {
    uuid_t id;
    uuid_generate(id);
    // A GUID in text form has 36 characters, and uuid_unparse_upper adds the terminating zero. The
    // braces come from the templates.
    char text[37];
    uuid_unparse_upper(id, text);
    return text;
}

// Takes seven strings in this order: the name twice, then the project GUID five times. The GUID
// has to equal the one in the .csproj, since the configuration lines refer to the project by it.
const char* const kSolution =
    "Microsoft Visual Studio Solution File, Format Version 9.00\n"
    "# Visual Studio 2005\n"
    "Project(\"{FAE04EC0-301F-11D3-BF4B-00C04F79EFBC}\") = \"%s\", \"%s.csproj\", \"{%s}\"\n"
    "EndProject\n"
    "Global\n"
    "\tGlobalSection(SolutionConfigurationPlatforms) = preSolution\n"
    "\t\tDebug|Any CPU = Debug|Any CPU\n"
    "\t\tRelease|Any CPU = Release|Any CPU\n"
    "\tEndGlobalSection\n"
    "\tGlobalSection(ProjectConfigurationPlatforms) = postSolution\n"
    "\t\t{%s}.Debug|Any CPU.ActiveCfg = Debug|Any CPU\n"
    "\t\t{%s}.Debug|Any CPU.Build.0 = Debug|Any CPU\n"
    "\t\t{%s}.Release|Any CPU.ActiveCfg = Release|Any CPU\n"
    "\t\t{%s}.Release|Any CPU.Build.0 = Release|Any CPU\n"
    "\tEndGlobalSection\n"
    "\tGlobalSection(SolutionProperties) = preSolution\n"
    "\t\tHideSolutionNode = FALSE\n"
    "\tEndGlobalSection\n"
    "EndGlobal";

// The namespace given here must match the one in kApplicationCode, because x:Class joins the
// markup to that partial class.
const char* const kApplication =
    "<Application x:Class=\"%s.App\"\n"
    "    xmlns=\"http://schemas.microsoft.com/winfx/2006/xaml/presentation\"\n"
    "    xmlns:x=\"http://schemas.microsoft.com/winfx/2006/xaml\"\n"
    "    StartupUri=\"Window1.xaml\">\n"
    "    <Application.Resources>\n"
    "    </Application.Resources>\n"
    "</Application>";

const char* const kApplicationCode =
    "using System;\n"
    "using System.Windows;\n"
    "\n"
    "namespace %s\n"
    "{\n"
    "    /// <summary>\n"
    "    /// Interaction logic for App.xaml\n"
    "    /// </summary>\n"
    "    public partial class App : System.Windows.Application\n"
    "    {\n"
    "    }\n"
    "}";

const char* const kWindowCode =
    "using System;\n"
    "using System.Windows;\n"
    "\n"
    "namespace %s\n"
    "{\n"
    "    /// <summary>\n"
    "    /// Interaction logic for Window1.xaml\n"
    "    /// </summary>\n"
    "    public partial class Window1 : System.Windows.Window\n"
    "    {\n"
    "        public Window1()\n"
    "        {\n"
    "            InitializeComponent();\n"
    "        }\n"
    "    }\n"
    "}";

// Takes four strings in order: GUID, root namespace, XML-escaped assembly name, and a ready-made
// resource ItemGroup that may be empty. That last placeholder has no line end of its own, so a
// filled block must bring one. The text goes through a formatter, so a literal percent sign added
// here would have to be doubled.
const char* const kProject =
    "<Project DefaultTargets=\"Build\" xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">\n"
    "  <PropertyGroup>\n"
    "    <Configuration Condition=\" '$(Configuration)' == '' \">Debug</Configuration>\n"
    "    <Platform Condition=\" '$(Platform)' == '' \">AnyCPU</Platform>\n"
    "    <ProjectGuid>{%s}</ProjectGuid>\n"
    "    <ProjectTypeGuids>{60dc8134-eba5-43b8-bcc9-bb4bc16c2548};{FAE04EC0-301F-11D3-BF4B-00C04F79EFBC}"
    "</ProjectTypeGuids>\n"
    "    <RootNamespace>%s</RootNamespace>\n"
    "    <AssemblyName>%s</AssemblyName>\n"
    "    <WarningLevel>4</WarningLevel>\n"
    "    <OutputType>winexe</OutputType>\n"
    "    <MinFrameworkVersionRequired>3.0</MinFrameworkVersionRequired>\n"
    "    <Install>true</Install>\n"
    "    <InstallFrom>Web</InstallFrom>\n"
    "    <UpdateEnabled>true</UpdateEnabled>\n"
    "    <UpdateMode>Foreground</UpdateMode>\n"
    "    <UpdateInterval>7</UpdateInterval>\n"
    "    <UpdateIntervalUnits>Days</UpdateIntervalUnits>\n"
    "    <UpdatePeriodically>false</UpdatePeriodically>\n"
    "    <UpdateRequired>false</UpdateRequired>\n"
    "    <MapFileExtensions>false</MapFileExtensions>\n"
    "    <ApplicationVersion>1.0.0.*</ApplicationVersion>\n"
    "    <IsWebBootstrapper>true</IsWebBootstrapper>\n"
    "    <BootstrapperEnabled>true</BootstrapperEnabled>\n"
    "    <PublishUrl>Publish\\</PublishUrl>\n"
    "  </PropertyGroup>\n"
    "  <PropertyGroup Condition=\" '$(Configuration)|$(Platform)' == 'Debug|AnyCPU' \">\n"
    "    <DebugSymbols>true</DebugSymbols>\n"
    "    <DebugType>full</DebugType>\n"
    "    <Optimize>false</Optimize>\n"
    "    <OutputPath>.\\bin\\Debug\\</OutputPath>\n"
    "    <DefineConstants>DEBUG;TRACE</DefineConstants>\n"
    "  </PropertyGroup>\n"
    "  <PropertyGroup Condition=\" '$(Configuration)|$(Platform)' == 'Release|AnyCPU' \">\n"
    "    <DebugSymbols>false</DebugSymbols>\n"
    "    <Optimize>true</Optimize>\n"
    "    <OutputPath>.\\bin\\Release\\</OutputPath>\n"
    "    <DefineConstants>TRACE</DefineConstants>\n"
    "  </PropertyGroup>\n"
    "  <ItemGroup>\n"
    "    <Reference Include=\"Ondrel.Tuvo3D.Extensions, Version=1.0.0.0, Culture=neutral, "
    "processorArchitecture=MSIL\">\n"
    "      <SpecificVersion>False</SpecificVersion>\n"
    "      <HintPath>.\\Ondrel.Tuvo3D.Extensions.dll</HintPath>\n"
    "    </Reference>\n"
    "    <Reference Include=\"mscorlib\" />\n"
    "    <Reference Include=\"System\" />\n"
    "    <Reference Include=\"PresentationCore\" />\n"
    "    <Reference Include=\"PresentationFramework\" />\n"
    "    <Reference Include=\"WindowsBase\" />\n"
    "  </ItemGroup>\n"
    "  <ItemGroup>\n"
    "    <ApplicationDefinition Include=\"App.xaml\" />\n"
    "    <Page Include=\"Window1.xaml\" />\n"
    "    <Compile Include=\"App.xaml.cs\">\n"
    "      <DependentUpon>App.xaml</DependentUpon>\n"
    "      <SubType>Code</SubType>\n"
    "    </Compile>\n"
    "    <Compile Include=\"Window1.xaml.cs\">\n"
    "      <DependentUpon>Window1.xaml</DependentUpon>\n"
    "      <SubType>Code</SubType>\n"
    "    </Compile>\n"
    "  </ItemGroup>\n"
    "  <ItemGroup>\n"
    "    <AppDesigner Include=\"Properties\\\" />\n"
    "  </ItemGroup>\n"
    "%s"
    "  <ItemGroup>\n"
    "    <Folder Include=\"Properties\\\" />\n"
    "  </ItemGroup>\n"
    "  <Import Project=\"$(MSBuildBinPath)\\Microsoft.CSharp.targets\" />\n"
    "  <Import Project=\"$(MSBuildBinPath)\\Microsoft.WinFX.targets\" />\n"
    "</Project>";

// The one writable way to the shared bytes. The cast is valid because the underlying static vector
// is not itself const.
std::vector<unsigned char>& AssemblyStore() {
    return const_cast<std::vector<unsigned char>&>(ExtensionsAssembly());
}

} // namespace

KTXAML3DExportData::KTXAML3DExportData() = default;

KTXAML3DExportData::~KTXAML3DExportData() = default;

void KTXAML3DExportData::SetExtensionsAssembly(const void* bytes, size_t size) {
    auto& store = AssemblyStore();
    const auto* p = static_cast<const unsigned char*>(bytes);
    // A null pointer counts as size 0 whatever size was passed, so it empties the store. Otherwise
    // the bytes are copied, and the caller's buffer need not outlive the call.
    store.assign(p, p + (bytes ? size : 0));
}

// The arguments are formatted first and the result is then passed on as a plain string, so percent
// signs in the prefix or in inserted text are not read as format codes again. Without an open
// output the call does nothing.
void KTXAML3DExportData::Line(const char* prefix, const char* format, ...) {
    if (!m_output)
        return;
    KTString text;
    va_list args;
    va_start(args, format);
    text.FormatV(format, args);
    va_end(args);
    m_output->Printf("%s%s\n", prefix ? prefix : "", text.GetString());
}

void KTXAML3DExportData::Text(const char* format, ...) {
    if (!m_output)
        return;
    KTString text;
    va_list args;
    va_start(args, format);
    text.FormatV(format, args);
    va_end(args);
    m_output->Printf("%s", text.GetString());
}

// The first failure wins: later ones, often mere consequences, leave the stored text alone. An
// empty text is replaced by a general one, so that m_errorText is set after a failure in any case.
void KTXAML3DExportData::Fail(const KTString& text) {
    if (m_errorText.IsEmpty())
        m_errorText = text.IsEmpty() ? KTString("The XAML export failed.") : text;
}

// Builds an identifier as base, tag, index. A leading digit in the base gets an underscore before
// it, and anything but ASCII letters, digits and underscores becomes one: "3 box", "M", 2 gives
// "_3_boxM2". Replacement works byte by byte, so a two-byte UTF-8 character turns into two
// underscores. With base and tag both empty, only the bare index remains.
KTString KTXAML3DExportData::MakeName(const char* base, const char* tag, uint32_t index) {
    const std::string b = base ? base : "";
    std::string name;
    name.reserve(b.size() + 16);
    if (!b.empty() && b[0] >= '0' && b[0] <= '9')
        name += '_';
    name += b;
    name += tag ? tag : "";
    name += std::to_string(index);
    for (char& c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            c = '_';
    }
    return KTString(name.c_str());
}

std::string KTXAML3DExportData::Escape(const char* text) {
    return EscapeXml(text ? text : "");
}

// XML forbids two hyphens in a row inside a comment and a hyphen right before its end. Escaping
// comes first, so the ampersand of the inserted references is not escaped again. "a--b" becomes
// "a-&#45;b"; in "---" only the middle hyphen is replaced, and a space follows the last.
std::string KTXAML3DExportData::CommentText(const char* text) {
    const std::string escaped = EscapeXml(text ? text : "");
    std::string out;
    out.reserve(escaped.size() + 8);
    for (char c : escaped) {
        if (c == '-' && !out.empty() && out.back() == '-')
            out += "&#45;";
        else
            out += c;
    }
    if (!out.empty() && out.back() == '-')
        out += ' ';
    return out;
}

double KTXAML3DExportData::Finite(double value) {
    return std::isfinite(value) ? value : 0.0;
}

// Besides dropping NaN and infinities, this turns magnitudes up to 1e-10 into plain 0, which also
// removes rounding noise and negative zero from the output.
double KTXAML3DExportData::Clean(double value) {
    return std::isfinite(value) && std::fabs(value) > 1e-10 ? value : 0.0;
}

int KTXAML3DExportData::ColorByte(double channel) {
    if (!std::isfinite(channel))
        return 0;
    // Adding 0.5 makes the later truncation round to nearest: 0.5 gives 128.0 and so 128. Clamping
    // happens before the conversion, because casting an out-of-range double to int is undefined.
    const double v = channel * 255.0 + 0.5;
    return v <= 0.0 ? 0 : v >= 255.0 ? 255 : int(v);
}

// Writes hours:minutes:seconds, with the fraction kept in the seconds only: 3725.5 gives
// "1:2:5.5". Negative, non-finite or huge times become 0, which also keeps the integer conversions
// in range.
KTString KTXAML3DExportData::TimeText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds > 2e9)
        seconds = 0.0;
    const long long whole = (long long)seconds;
    KTString text;
    text.Format("%d:%d:%g", int(whole / 3600), int((whole % 3600) / 60), std::fmod(seconds, 60.0));
    return text;
}

double KTXAML3DExportData::Seconds(double frame) const {
    // The negated comparison also catches a NaN frame rate, which a plain test for <= 0 would let
    // through.
    if (!(m_frameRate > 0.0) || !std::isfinite(m_frameRate))
        return 0.0;
    return Finite(frame / m_frameRate);
}

// Null means either that there is no baked list or that it has no such name.
CMaterial* KTXAML3DExportData::FindBakedMaterial(const KTString& name) const {
    if (!m_bakedMaterials)
        return nullptr;
    const KTPosition found = m_bakedMaterials->GetList().FindByName(name.GetString(), false);
    return found ? m_bakedMaterials->GetMaterialAt(found) : nullptr;
}

double KTXAML3DExportData::Duration() const {
    return Seconds(m_frameCount);
}

// The leading space lets the text be appended directly after another attribute.
const char* KTXAML3DExportData::RepeatText() const {
    return m_loop ? " RepeatBehavior=\"Forever\"" : "";
}

// --- The Visual Studio project

bool KTXAML3DExportData::WriteProject(CExportData& settings) {
    // Forgetting an earlier folder first means that a failure in this run cannot make
    // DiscardProject delete the result of a previous one.
    m_createdProjectFolder.clear();
    const std::string folder = settings.m_outputFolder.GetString();
    const std::string fileName = settings.m_outputFileName.GetString();
    KTString extension;
    if (!extension.LoadString(467) || extension.IsEmpty())
        extension = "xaml";
    const std::string windowFile = std::string(m_classFileName.GetString()) + "." + extension.GetString();
    const fs::path chosen = fs::path(folder) / fileName;
    if (m_projectNamespace.IsEmpty()) {
        // MakeName always appends an index, here the single digit 0, which the next line cuts off:
        // "3d house.xaml" gives "_3d_house0" and then "_3d_house". A name that is empty before its
        // dot leaves nothing, hence the fallback.
        const KTString title = MakeName(CutAtLastDot(fs::path(fileName).filename().string()).c_str(), "", 0);
        m_projectNamespace = title.Left(title.GetLength() - 1); // without the index
        if (m_projectNamespace.IsEmpty())
            m_projectNamespace = "Scene";
    }
    if (m_projectGuid.IsEmpty())
        m_projectGuid = NewGuid().c_str();
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as existing too. A missing
    // file is the normal case for a new project and may be reported through ec, so only other
    // errors stop the export.
    const bool chosenExists = fs::exists(fs::symlink_status(chosen, ec));
    if (ec && ec != std::errc::no_such_file_or_directory) {
        Fail(KTString(FormatText("The place %s cannot be written to.", chosen.c_str()).c_str()));
        return false;
    }
    if (!chosenExists) {
        const fs::path project = CutAtLastDot(chosen.string());
        const std::string name = CutAtLastDot(fileName);
        if (fs::exists(fs::symlink_status(project, ec))) {
            Fail(KTString(FormatText("The project folder %s exists already.", project.c_str()).c_str()));
            return false;
        }
        // create_directory returns false without an error when the directory is already there, so
        // both results are tested. Only a folder made by this very call is accepted, as
        // DiscardProject later removes it with all its contents. The parent folder must exist.
        if (!fs::create_directory(project, ec) || ec) {
            Fail(KTString(FormatText("The project folder %s could not be made.", project.c_str()).c_str()));
            return false;
        }
        // Recorded before the first file is written, so that a failure from here on can be undone.
        // The output folder in settings is redirected as well, which is how WriteProjectFile finds
        // the new place.
        m_createdProjectFolder = project.string();
        settings.m_outputFolder = project.c_str();
        m_folder = (project.string() + "/").c_str();
        const char* ns = m_projectNamespace.GetString();
        const char* guid = m_projectGuid.GetString();
        struct File {
            std::string name;
            std::string text;
        };
        const File files[] = {
            {name + ".sln", FormatText(kSolution, name.c_str(), name.c_str(), guid, guid, guid, guid, guid)},
            {"App.xaml", FormatText(kApplication, ns)},
            {"App.xaml.cs", FormatText(kApplicationCode, ns)},
            {"Window1.xaml.cs", FormatText(kWindowCode, ns)},
        };
        for (const File& file : files) {
            // The last newline is added after the line-end conversion, so it stays a bare line
            // feed.
            if (!WriteWhole(project / file.name, Crlf(file.text) + "\n")) {
                Fail(KTString(FormatText("The file %s could not be written.", (project / file.name).c_str()).c_str()));
                DiscardProject();
                return false;
            }
        }
        const auto& assembly = ExtensionsAssembly();
        if (!assembly.empty()) {
            // The name must agree with the HintPath in kProject, which looks for the DLL beside
            // the project file.
            const fs::path dll = project / "Ondrel.Tuvo3D.Extensions.dll";
            if (!WriteWhole(dll, std::string(assembly.begin(), assembly.end()))) {
                Fail(KTString(FormatText("The file %s could not be written.", dll.c_str()).c_str()));
                DiscardProject();
                return false;
            }
        }
    } else {
        // No project: the scene and the project file go beside the chosen file, over nothing.
        const fs::path here(folder);
        // Both names are checked before anything is written. m_createdProjectFolder stays empty on
        // this path, so DiscardProject leaves the user's folder alone.
        const fs::path targets[] = {here / windowFile, here / (CutAtLastDot(fileName) + ".csproj")};
        for (const fs::path& target : targets) {
            if (fs::exists(fs::symlink_status(target, ec))) {
                Fail(KTString(FormatText("The file %s exists already.", target.c_str()).c_str()));
                return false;
            }
        }
        m_folder = (folder + "/").c_str();
    }
    m_fileName = m_classFileName;
    m_extension = extension;
    return true;
}

// Needs the GUID, namespace and output folder left by WriteProject, and writes whatever
// m_resourceItems holds at the time of the call, so items added later are missed. On failure it
// leaves the project folder in place; discarding is up to the caller.
bool KTXAML3DExportData::WriteProjectFile(const CExportData& settings) {
    const std::string name = CutAtLastDot(settings.m_outputFileName.GetString());
    const fs::path path = fs::path(settings.m_outputFolder.GetString()) / (name + ".csproj");
    std::string resources;
    // The items are expected to end with their own line break, since none is put between them and
    // the closing tag. Without items the whole group is left out.
    if (!m_resourceItems.empty())
        resources = FormatText("%s\n%s%s\n", "  <ItemGroup>", m_resourceItems.c_str(), "  </ItemGroup>");
    const std::string text =
        FormatText(kProject, m_projectGuid.GetString(), m_projectNamespace.GetString(),
                   EscapeXml(name).c_str(), resources.c_str());
    if (!WriteWhole(path, Crlf(text) + "\n")) {
        Fail(KTString(FormatText("The file %s could not be written.", path.c_str()).c_str()));
        return false;
    }
    return true;
}

void KTXAML3DExportData::DiscardProject() {
    if (m_createdProjectFolder.empty())
        return;
    // The output is closed before deletion so that no file in the folder is still held open.
    // Removal errors are ignored, and the path is cleared regardless, which makes a second call
    // harmless.
    CloseOutput();
    std::error_code ec;
    fs::remove_all(m_createdProjectFolder, ec);
    m_createdProjectFolder.clear();
}
