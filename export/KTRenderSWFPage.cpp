// The HTML page and the script file written beside a SWF movie. File names are escaped for each place
// they go: HTML text and attributes, JavaScript strings and URLs.

#include "export/KTRenderSWFFilter.h"

#include "movie/KTRenderer.h"
#include "foundation/SafeSaveFile.h"
#include "export/KTTextEscape.h"

#include <cstdio>
#include <string>

namespace {

// Goes unescaped between single quotes in the script call, so it must not hold a single quote or a
// backslash.
const char kCabAddress[] =
    "https://download.macromedia.com/pub/shockwave/cabs/flash/swflash.cab#version=9,0,0,0";
const char kPlayerPage[] = "https://www.macromedia.com/go/getflashplayer";
// The script text below carries its own copy of this id for the object it writes, so the two must
// be changed together.
const char kClassId[] = "clsid:d27cdb6e-ae6d-11cf-96b8-444553540000";

// KTRunSWFContent takes alternating names and values. KTGetArgs sorts them into object attributes,
// params and embed attributes, with unlisted names such as quality going to both params and embed.
// KTGenerateobj then writes an object element for Internet Explorer on Windows and an embed
// element otherwise. The extension is put ahead of a query, so intro?x=1 becomes intro.swf?x=1.
// The raw literal ends at the first closing parenthesis followed by a double quote, so the script
// may not contain that pair.
const char kScript[] = R"(// Flash Player Run Content Code Detection
// Detect Client Browser type
var KTIsIE = (navigator.appVersion.indexOf("MSIE") != -1) ? true : false;
var KTIsWin = (navigator.appVersion.toLowerCase().indexOf("win") != -1) ? true : false;
var KTIsOpera = (navigator.userAgent.indexOf("Opera") != -1) ? true : false;

function KTAddExtension(src, ext) {
    if (src.indexOf('?') != -1)
        return src.replace(/\?/, ext + '?');
    else
        return src + ext;
}

function KTEscape(text) {
    return String(text).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;')
        .replace(/>/g, '&gt;');
}

function KTGenerateobj(objAttrs, params, embedAttrs) {
    var str = '';
    if (KTIsIE && KTIsWin && !KTIsOpera) {
        str += '<object ';
        for (var i in objAttrs)
            str += i + '="' + KTEscape(objAttrs[i]) + '" ';
        str += '>';
        for (var i in params)
            str += '<param name="' + KTEscape(i) + '" value="' + KTEscape(params[i]) + '" /> ';
        str += '</object>';
    } else {
        str += '<embed ';
        for (var i in embedAttrs)
            str += i + '="' + KTEscape(embedAttrs[i]) + '" ';
        str += '> </embed>';
    }
    document.write(str);
}

function KTRunSWFContent() {
    var ret = KTGetArgs(arguments, ".swf", "movie", "clsid:d27cdb6e-ae6d-11cf-96b8-444553540000",
                        "application/x-shockwave-flash");
    KTGenerateobj(ret.objAttrs, ret.params, ret.embedAttrs);
}

function KTGetArgs(args, ext, srcParamName, classid, mimeType) {
    var ret = new Object();
    ret.embedAttrs = new Object();
    ret.params = new Object();
    ret.objAttrs = new Object();
    for (var i = 0; i < args.length; i = i + 2) {
        var currArg = args[i].toLowerCase();
        switch (currArg) {
        case "classid":
            break;
        case "pluginspage":
            ret.embedAttrs[args[i]] = args[i + 1];
            break;
        case "src":
        case "movie":
            args[i + 1] = KTAddExtension(args[i + 1], ext);
            ret.embedAttrs["src"] = args[i + 1];
            ret.params[srcParamName] = args[i + 1];
            break;
        case "onafterupdate": case "onbeforeupdate": case "onblur": case "oncellchange": case "onclick":
        case "ondblclick": case "ondrag": case "ondragend": case "ondragenter": case "ondragleave":
        case "ondragover": case "ondrop": case "onfinish": case "onfocus": case "onhelp": case "onmousedown":
        case "onmouseup": case "onmouseover": case "onmousemove": case "onmouseout": case "onkeypress":
        case "onkeydown": case "onkeyup": case "onload": case "onlosecapture": case "onpropertychange":
        case "onreadystatechange": case "onrowsdelete": case "onrowenter": case "onrowexit":
        case "onrowsinserted": case "onstart": case "onscroll": case "onbeforeeditfocus": case "onactivate":
        case "onbeforedeactivate": case "ondeactivate": case "type": case "codebase": case "id":
            ret.objAttrs[args[i]] = args[i + 1];
            break;
        case "width": case "height": case "align": case "vspace": case "hspace": case "class": case "title":
        case "accesskey": case "name": case "tabindex":
            ret.embedAttrs[args[i]] = ret.objAttrs[args[i]] = args[i + 1];
            break;
        default:
            ret.embedAttrs[args[i]] = ret.params[args[i]] = args[i + 1];
        }
    }
    ret.objAttrs["classid"] = classid;
    if (mimeType)
        ret.embedAttrs["type"] = mimeType;
    return ret;
})";

// The whole text as the file's content, replacing the file only once it is written.
bool WriteWholeFile(const std::string& path, const std::string& text) {
    SafeSaveFile file;
    if (!file.Open(path.c_str(), KTFile::modeWrite | KTFile::typeBinary))
        return false;
    // A failing Close counts the same as a failing Write. The exception arrives as a pointer and
    // is released with Delete before the file is abandoned.
    try {
        file.Write(text.data(), text.size());
        file.Close();
    } catch (KTException* e) {
        e->Delete();
        file.Abort();
        return false;
    }
    return true;
}

} // namespace

// Uses the path only to derive names and does not open the SWF itself. A null or empty path or a
// missing movie gives false before anything is written. False can also mean that the page is in
// place but the script is not.
bool KTRenderSWFFilter::WriteHTMLPage(const char* swfPath) {
    if (!swfPath || !*swfPath || !m_movie)
        return false;
    const std::string path = swfPath;
    // The folder keeps its slash, so a file name can be added straight to it, and is empty when
    // the path has none. For out/intro.swf the parts are out/, intro.swf and intro, and the page
    // is out/intro.html.
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string fileName = path.substr(folder.size());
    // A name that is nothing but .swf counts as having no extension, so the cut cannot leave an
    // empty base name.
    const bool swfExtension = fileName.size() > 4 && fileName.compare(fileName.size() - 4, 4, ".swf") == 0;
    const std::string baseName = swfExtension ? fileName.substr(0, fileName.size() - 4) : fileName;
    const std::string pagePath = (swfExtension ? path.substr(0, path.size() - 4) : path) + ".html";

    // The colour has red in the top byte, and the lowest byte is left out, so 0x336699FF becomes
    // #336699. The buffer holds exactly the hash, six digits and the terminator.
    const uint32_t bg = m_movie->GetBackgroundColor();
    char color[8];
    std::snprintf(color, sizeof color, "#%02x%02x%02x", unsigned(bg >> 24), unsigned((bg >> 16) & 0xFF),
                  unsigned((bg >> 8) & 0xFF));
    const KTIntRect& r = m_movie->GetMovieRect();
    // Twips to whole pixels, twenty to one, dropping a remainder: 11000 twips give 550. Widening
    // before the subtraction keeps a very large rectangle from overflowing 32 bits.
    const std::string width = std::to_string((int64_t(r.xmax) - r.xmin) / 20);
    const std::string height = std::to_string((int64_t(r.ymax) - r.ymin) / 20);

    const std::string titleHtml = EscapeXml(baseName, true), idHtml = EscapeXml(baseName, true);
    // Escapes nest from the inside out: the URL form is made first and then fitted to the string
    // or attribute around it. The script strings get no HTML escaping here because KTEscape does
    // it in the browser, and doing both would garble the name.
    const std::string baseJs = EscapeJs(baseName), baseUrlJs = EscapeJs(EscapeUrl(baseName));
    const std::string fileUrlHtml = EscapeXml(EscapeUrl(fileName), true);

    std::string page;
    page.reserve(4096 + 8 * fileName.size());
    page += "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n";
    page += "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\" lang=\"en\">\n<head>\n";
    page += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n";
    page += "<title>" + titleHtml + "</title>\n";
    // Set to 0 before the script file is loaded, which then replaces it with the function. If the
    // file does not load, the value stays 0 and the test in the body shows the alert.
    page += "<script language=\"javascript\">KTRunSWFContent = 0;</script>\n";
    page += "<script src=\"KTRunSWFContent.js\" language=\"javascript\"></script>\n</head>\n";
    page += "<body bgcolor=\"" + std::string(color) + "\">\n";
    page += "<!--url's used in the movie-->\n<!--text used in the movie-->\n";
    page += "<!-- saved from url=(0013)about:internet -->\n";
    page += "<script language=\"javascript\">\n";
    page +=
        "\tif (KTRunSWFContent == 0) {\n\t\talert(\"This page requires KTRunSWFContent.js.\");\n\t} else {\n";
    page += "\t\tKTRunSWFContent(\n";
    // KTGetArgs reads these two at a time. The values go between single quotes without further
    // escaping, so one taken from the file name must already have passed through EscapeJs. Both
    // src and movie fill the same two slots, so they must carry the same name.
    const std::pair<const char*, std::string> args[] = {{"codebase", kCabAddress},
                                                        {"width", width},
                                                        {"height", height},
                                                        {"src", baseUrlJs},
                                                        {"quality", "high"},
                                                        {"pluginspage", kPlayerPage},
                                                        {"align", "middle"},
                                                        {"play", "true"},
                                                        {"loop", "true"},
                                                        {"scale", "showall"},
                                                        {"wmode", "window"},
                                                        {"devicefont", "false"},
                                                        {"id", baseJs},
                                                        {"bgcolor", color},
                                                        {"name", baseJs},
                                                        {"menu", "true"},
                                                        {"allowFullScreen", "false"},
                                                        {"allowScriptAccess", "sameDomain"},
                                                        {"movie", baseUrlJs},
                                                        {"salign", ""}};
    for (size_t i = 0; i < std::size(args); ++i) {
        page += "\t\t\t'" + std::string(args[i].first) + "', '" + args[i].second + "'";
        // No comma after the last pair, because older JavaScript engines reject a trailing comma
        // in an argument list.
        page += i + 1 < std::size(args) ? ",\n" : "\n";
    }
    page += "\t\t); //end KT code\n\t}\n</script>\n";
    // Without scripting nothing appends the extension, so this static markup uses the full file
    // name.
    page += "<noscript>\n\t<object classid=\"" + std::string(kClassId) + "\" codebase=\"" +
            EscapeXml(kCabAddress, true) + "\" width=\"" + width + "\" height=\"" + height + "\" id=\"" +
            idHtml + "\" align=\"middle\">\n";
    page += "\t<param name=\"allowScriptAccess\" value=\"sameDomain\" />\n";
    page += "\t<param name=\"allowFullScreen\" value=\"false\" />\n";
    page += "\t<param name=\"movie\" value=\"" + fileUrlHtml + "\" />";
    page += "<param name=\"quality\" value=\"high\" /><param name=\"bgcolor\" value=\"" + std::string(color) +
            "\" />";
    page += "\t<embed src=\"" + fileUrlHtml + "\" quality=\"high\" bgcolor=\"" + color + "\" width=\"" +
            width + "\" height=\"" + height + "\" name=\"" + idHtml +
            "\" align=\"middle\" allowScriptAccess=\"sameDomain\" allowFullScreen=\"false\" "
            "type=\"application/x-shockwave-flash\" pluginspage=\"" +
            EscapeXml(kPlayerPage, true) + "\" />\n";
    page += "\t</object>\n</noscript>\n</body>\n</html>\n";

    if (!WriteWholeFile(pagePath, page))
        return false;
    // The text does not depend on the movie, so pages in one folder can share the file. Its name
    // must agree with the KTRunSWFContent.js written into the page above.
    std::string script = kScript;
    script += '\n';
    return WriteWholeFile(folder + kScriptFileName, script);
}
