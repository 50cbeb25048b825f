/*
 * Builds an Encapsulated PostScript drawing as text in memory and writes it to disk at the end.
 * The text is one string, or four when separations are asked for, one each for cyan, magenta,
 * yellow and black; path and state operators go to all of them alike, while colours and image
 * samples differ by plate. Each operator has two spellings, the short names of the plain prolog
 * and those of the Illustrator prolog, chosen by m_illustrator. The constructor writes the header
 * and prolog, the first drawing call begins the page, and Close writes the trailer. Save stores
 * just what has been collected, so Close has to come before it.
 */
#include "export/KTEPSWriter.h"

#include "export/KTFrameFiles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Short name and PostScript body; the constructor turns each pair into a definition such as
// "/x{exch}bd". A body may use other short names, as "xd" does with "x d", because names that
// stand for procedures are looked up when the body runs. A name used in the plain spelling of a
// method below has to be defined here or in the text the constructor adds.
const char* const kAbbreviations[][2] = {{"x", "exch"},
                                         {"xd", "x d"},
                                         {"dp", "dup"},
                                         {"t", "true"},
                                         {"f", "false"},
                                         {"p", "pop"},
                                         {"r", "roll"},
                                         {"cpy", "copy"},
                                         {"i", "index"},
                                         {"rp", "repeat"},
                                         {"n", "newpath"},
                                         {"w", "setlinewidth"},
                                         {"lc", "setlinecap"},
                                         {"lj", "setlinejoin"},
                                         {"sml", "setmiterlimit"},
                                         {"ds", "setdash"},
                                         {"ie", "ifelse"},
                                         {"len", "length"},
                                         {"m", "moveto"},
                                         {"l", "lineto"},
                                         {"c", "curveto"},
                                         {"rl", "rlineto"},
                                         {"a", "arc"},
                                         {"an", "arcn"},
                                         {"st", "stroke"},
                                         {"fl", "fill"},
                                         {"ef", "eofill"},
                                         {"cp", "closepath"},
                                         {"clp", "clippath"},
                                         {"cl", "clip"},
                                         {"ec", "eoclip"},
                                         {"ic", "initclip"},
                                         {"pb", "pathbbox"},
                                         {"tr", "translate"},
                                         {"rt", "rotate"},
                                         {"dv", "div"},
                                         {"ml", "mul"},
                                         {"ad", "add"},
                                         {"ng", "neg"},
                                         {"scl", "scale"},
                                         {"rgb", "setrgbcolor"},
                                         {"cmyk", "setcmykcolor"},
                                         {"g", "setgray"},
                                         {"gs", "gsave"},
                                         {"gr", "grestore"},
                                         {"sv", "save"},
                                         {"rs", "restore"},
                                         {"mx", "matrix"},
                                         {"cm", "currentmatrix"},
                                         {"sm", "setmatrix"},
                                         {"ccm", "concatmatrix"},
                                         {"cc", "concat"},
                                         {"ff", "findfont"},
                                         {"mf", "makefont"},
                                         {"sf", "setfont"},
                                         {"cft", "currentfont"},
                                         {"fd", "FontDirectory"},
                                         {"sh", "show"},
                                         {"ash", "ashow"},
                                         {"wsh", "widthshow"},
                                         {"awsh", "awidthshow"},
                                         {"gsh", "glyphshow"},
                                         {"stw", "stringwidth"},
                                         {"ci", "colorimage"},
                                         {"ig", "image"},
                                         {"im", "imagemask"},
                                         {"cf", "currentfile"},
                                         {"rh", "readhexstring"},
                                         {"str", "string"},
                                         {"al", "aload"},
                                         {"wh", "where"},
                                         {"kn", "known"},
                                         {"stp", "stopped"},
                                         {"bg", "begin"},
                                         {"ed", "end"},
                                         {"fa", "forall"},
                                         {"pi", "putinterval"},
                                         {"mk", "mark"},
                                         {"ctm", "cleartomark"},
                                         {"df", "definefont"},
                                         {"cd", "currentdict"},
                                         {"db", "20 dict dp bg"},
                                         {"de", "ed"}};

// Gradients as shading patterns; a new shading for every call. Stack: coordinates, count, colours.
const char kGradientProcedures[] =
    "/kgrad{/kgc x d /kgn x d /kgk x d\n"
    " << /PatternType 2 /Shading << /ShadingType kgt /ColorSpace /DeviceRGB /Coords kgk\n"
    " /Extend [true true] /Function << /FunctionType 0 /BitsPerSample 8 /DataSource kgc\n"
    " /Domain [0 1] /Decode [0 1 0 1 0 1] /Range [0 1 0 1 0 1] /Size [kgn] >> >> >>\n"
    " matrix makepattern setpattern}bd\n"
    "/axial{/kgt 2 d kgrad}bd\n"
    "/radial{/kgt 3 d kgrad}bd";

// The Illustrator-compatible prolog: the operators the writer uses, in the dictionary Illustrator's
// format names, with the gradient procedures of the plain form. A colour operator sets the colour at
// once (text and masks paint with it) and keeps it, with the operator that sets it, for the fills
// (Xa, k) or the strokes (XA, K); the setting operator is kept in a procedure, which bind leaves alone.
const char kIllustratorProlog[] =
    "/Adobe_Illustrator_AI5 80 dict def\n"
    "Adobe_Illustrator_AI5 begin\n"
    "/d{def}bind def /b{bind}bind d /bd{b d}b d /x{exch}bd\n"
    "/_fc [0 0 0] d /_sc [0 0 0] d /_fs{setrgbcolor}d /_ss{setrgbcolor}d\n"
    "/_eo false d /_cp false d /_pat false d\n"
    "/initialize{Adobe_Illustrator_AI5 begin}bd\n"
    "/terminate{end}bd\n"
    "/annotatepage{}bd\n"
    "/Xa{3 copy setrgbcolor 3 array astore /_fc x d 4{pop}repeat /_fs{setrgbcolor}d /_pat false d}bd\n"
    "/XA{3 copy setrgbcolor 3 array astore /_sc x d 4{pop}repeat /_ss{setrgbcolor}d}bd\n"
    "/k{4 copy setcmykcolor 4 array astore /_fc x d /_fs{setcmykcolor}d /_pat false d}bd\n"
    "/K{4 copy setcmykcolor 4 array astore /_sc x d /_ss{setcmykcolor}d}bd\n"
    "/m{moveto}bd /L{lineto}bd /c{curveto}bd\n"
    "/w{setlinewidth}bd /j{setlinejoin}bd /J{setlinecap}bd /M{setmiterlimit}bd\n"
    "/XR{1 eq /_eo x d}bd\n"
    "/_fill{_pat not{_fc aload pop _fs}if _eo{eofill}{fill}ifelse newpath}bd\n"
    "/F{_cp not{_fill}if}bd\n"
    "/S{_sc aload pop _ss stroke /_pat false d}bd\n"
    "/*u{/_cp true d}bd\n"
    "/*U{/_cp false d _fill /_eo false d}bd\n"
    "/_str1 1 string d /_rdbyt{currentfile _str1 readhexstring pop}bd\n"
    "/cmykimg{8 [ 3 index 0 0 5 index 0 0 ] {_rdbyt} false 4 colorimage}bd\n"
    "/grayimg{8 [ 3 index 0 0 5 index 0 0 ] {_rdbyt} image}bd\n"
    "/monoimg{1 [ 3 index 0 0 5 index 0 0 ] {_rdbyt} image}bd\n"
    "/maskimg{true [ 3 index 0 0 5 index 0 0 ] {_rdbyt} imagemask}bd\n";

// Follows the shared gradient procedures and replaces their axial and radial with versions that
// also set _pat. That flag makes _fill skip the stored colour, which would otherwise replace the
// gradient just set. The last word closes the dictionary the prolog opened, so this text has to
// stay at the end.
const char kIllustratorGradients[] = "/axial{/kgt 2 d kgrad /_pat true d}bd\n"
                                     "/radial{/kgt 3 d kgrad /_pat true d}bd\n"
                                     "end";

// In the order of the ink arrays, so one plate number picks both the ink and the suffix.
const char kPlateSuffix[KTEPSWriter::kPlateCount] = {'C', 'M', 'Y', 'K'};

// Inks of an RGB colour with full undercolour removal, each 0-1.
void RgbInks(int r, int g, int b, double inks[4]) {
    const double c = 1 - r / 255.0, m = 1 - g / 255.0, y = 1 - b / 255.0;
    // Black takes the share common to the three inks, which leaves at least one of them at 0. RGB
    // 128, 64, 64 has inks 0.498, 0.749, 0.749 and becomes 0, 0.251, 0.251 with black 0.498.
    const double k = std::min({c, m, y});
    inks[0] = c - k, inks[1] = m - k, inks[2] = y - k, inks[3] = k;
}

// On a plate, white means no ink: ink 0 gives 255, ink 1 gives 0, and 0.251 gives 191.
uint8_t GreyByte(double ink) {
    return uint8_t(std::lround(std::clamp(1.0 - ink, 0.0, 1.0) * 255.0));
}

// Characters a name object may hold as written after a slash.
bool IsPlainName(const char* name) {
    if (!name || !*name)
        return false;
    for (const char* p = name; *p; ++p) {
        const unsigned char c = (unsigned char)*p;
        // White space and the listed delimiters would end the name early, and bytes from 0x7F up
        // are refused too. The unsigned type matters here, since a signed char would make those
        // high bytes negative.
        if (c <= 0x20 || c >= 0x7F || std::strchr("()<>[]{}/%", c))
            return false;
    }
    return true;
}

} // namespace

// Gives the shortest form with up to three decimals: 12.5 for 12.500 and 3 for 3.000. Infinite and
// undefined values become 0, as their printed names are not PostScript numbers.
std::string KTEPSWriter::Number(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", std::isfinite(v) ? v : 0.0);
    std::string s = buffer;
    // printf follows the C locale, which may use a decimal comma; PostScript takes only a point.
    const size_t comma = s.find(',');
    if (comma != std::string::npos)
        s[comma] = '.';
    // Zeros are removed only when there is a point to stop at, so 100.000 ends as 100 and not as
    // 1.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    return s;
}

std::string KTEPSWriter::StringLiteral(const char* text) {
    std::string out = " (";
    for (const char* p = text ? text : ""; *p; ++p) {
        const unsigned char c = (unsigned char)*p;
        // The ranges leave out both parentheses and the backslash, which have a meaning inside a
        // string, and all bytes outside printable ASCII. These are written as octal: "a(b" becomes
        // (a\050b). Three digits are needed so that a digit following in the text is not read as
        // part of the code.
        if ((c >= 0x20 && c <= 0x27) || (c >= 0x2A && c <= 0x5B) || (c >= 0x5D && c <= 0x7E)) {
            out += char(c);
        } else {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", unsigned(c));
            out += octal;
        }
    }
    out += ')';
    return out;
}

// The letter goes after the whole path, extension included: "a.eps" gives "a.epsC" for plate 0. A
// plate number out of range is clamped to the nearest one.
std::string KTEPSWriter::PlatePath(const std::string& path, int plate) {
    return path + kPlateSuffix[std::clamp(plate, 0, kPlateCount - 1)];
}

// Puts the same text on each plate. Code that needs a different value per plate appends to
// m_plates directly, as PlateGrey and HexByte do.
void KTEPSWriter::Raw(const std::string& text) {
    for (std::string& plate : m_plates)
        plate += text;
}

void KTEPSWriter::Line(const char* text) {
    Raw(text);
    EndLine();
}

// The leading space keeps the token apart from whatever was written before it, so callers need no
// separators of their own.
void KTEPSWriter::Token(const std::string& text) {
    Raw(" " + text);
}

// A name that cannot be written after a slash goes out as a string that cvn converts when the page
// runs: "My Font" becomes (My Font) cvn.
void KTEPSWriter::NameToken(const char* name) {
    if (IsPlainName(name)) {
        Raw(std::string(" /") + name);
    } else {
        Raw(StringLiteral(name));
        Token("cvn");
    }
}

KTEPSWriter::KTEPSWriter(int resolution, bool illustrator, const int box[4], bool separations)
    : m_plates(separations ? kPlateCount : 1), m_illustrator(illustrator),
      m_resolution(resolution > 0 ? resolution : 72) {
    for (std::string& plate : m_plates)
        plate.reserve(8192);
    Line("%!PS-Adobe-3.0 EPSF-3.0");
    Line("%%Creator: Ondrel Kalvo 3D");
    Raw("%%BoundingBox:");
    // The box is given in drawing units and the comment needs points: 1200 at a resolution of 300
    // gives 288. The wide type keeps the product from overflowing.
    for (int k = 0; k < 4; ++k)
        Token(std::to_string((long long)box[k] * 72 / m_resolution));
    EndLine();
    Line("%%EndComments");
    Line("%%BeginProlog");
    std::string procs;
    if (m_illustrator) {
        Line("%%BeginResource: procset Adobe_Illustrator_AI5 1.2 0");
        Line("%%Title: (Kalvo 3D Illustrator-compatible prolog)");
        Line("%%Version: 1.2 0");
        Line("% The path and colour operators of the Illustrator file format, written for Kalvo 3D.");
        // The order matters: the prolog defines d, x and bd, which the gradient procedures use,
        // and the last part replaces two of those procedures.
        procs = std::string(kIllustratorProlog) + kGradientProcedures + "\n" + kIllustratorGradients;
    } else {
        Line("%%BeginProcSet: Ondrel_EPS");
        // These three come before the table because each definition made from it ends in bd.
        procs = "/d{def}bind def\n/b{bind}bind d\n/bd{b d}b d\n";
        for (const auto& pair : kAbbreviations)
            procs += std::string("/") + pair[0] + "{" + pair[1] + "}bd\n";
        // This part runs while the prolog loads and uses wh, p and ie from the table, so it has to
        // follow it. The image procedures take width and height from the stack and build the
        // matrix [width 0 0 height 0 0], which spreads the samples over the unit square with the
        // first row at its bottom edge; BeginImage then maps that square to the page.
        procs += "/languagelevel wh{p languagelevel}{1}ie\n"
                 " 1 eq{/makepattern{p}bd/setpattern{p}bd/setpagedevice{p}bd}if\n"
                 "/mp{makepattern}bd\n/spt{setpattern}bd\n/spd{setpagedevice}bd\n/rdbyt{cf str1 rh pop}bd\n"
                 "/cmykimg{8 [ 3 i 0 0 5 i 0 0 ] {rdbyt} f 4 ci}bd\n"
                 "/grayimg{8 [ 3 i 0 0 5 i 0 0 ] {rdbyt} ig}bd\n"
                 "/monoimg{1 [ 3 i 0 0 5 i 0 0 ] {rdbyt} ig}bd\n"
                 "/maskimg{true [ 3 i 0 0 5 i 0 0 ] {rdbyt} im}bd\n";
        procs += kGradientProcedures;
    }
    std::string converted;
    converted.reserve(procs.size() + procs.size() / 16);
    // The procedure texts above use bare line feeds; they become carriage return and line feed,
    // the same line end that PlateGrey and BeginImage write.
    for (char c : procs) {
        if (c == '\n')
            converted += "\r\n";
        else
            converted += c;
    }
    Raw(converted);
    EndLine();
    Line(m_illustrator ? "%%EndResource" : "%%EndProcSet");
    Line("%%EndProlog");
    Line("%%BeginSetup");
    // The Illustrator form opens its dictionary again, since the prolog closed it, and Close ends
    // it with terminate. The plain form makes the one-byte string that rdbyt reads image data
    // into.
    Line(m_illustrator ? "Adobe_Illustrator_AI5 /initialize get exec" : "/str1 1 string def");
    Line("%%EndSetup");
}

// Called at the start of the drawing methods and does something only while a page is pending, so
// the page header comes just before the first drawing operator. In the plain form the page starts
// with a save held in sav, which Close restores.
void KTEPSWriter::BeginPage() {
    if (!m_pagePending)
        return;
    ++m_page;
    Raw("%%Page: " + std::to_string(m_page));
    EndLine();
    if (!m_illustrator) {
        Token("/sav sv def");
        EndLine();
    }
    if (m_resolution != 72) {
        Num(72.0 / m_resolution);
        Token("dp scl");
        EndLine();
    }
    m_pagePending = false;
}

void KTEPSWriter::PlateGrey(int plate, const double inks[4], ColorUse use) {
    std::string& text = m_plates[size_t(plate)];
    const double ink = std::clamp(inks[plate], 0.0, 1.0);
    const std::string grey = Number(1.0 - ink);
    if (!m_illustrator) {
        text += " " + grey + " g\r\n";
        return;
    }
    const std::string values = " 0 0 0 " + Number(ink) + " " + grey + " " + grey + " " + grey;
    if (use & kFill)
        text += values + " Xa\r\n";
    if (use & kStroke)
        text += values + " XA\r\n";
}

// Writes the colour without recording it. The callers compare with m_current or m_currentStroke
// first and update that state afterwards.
void KTEPSWriter::SetColor(int r, int g, int b, bool stroke) {
    BeginPage();
    if (IsSeparated()) {
        double inks[4];
        RgbInks(r, g, b, inks);
        for (int plate = 0; plate < kPlateCount; ++plate)
            PlateGrey(plate, inks, stroke ? kStroke : kFill);
        return;
    }
    // Xa and XA expect seven operands, the four inks before the RGB values; the prolog's versions
    // paint with the RGB part and pop the inks.
    if (m_illustrator) {
        double inks[4];
        RgbInks(r, g, b, inks);
        for (double ink : inks)
            Num(ink);
    }
    Num(r / 255.0), Num(g / 255.0), Num(b / 255.0);
    Token(m_illustrator ? (stroke ? "XA" : "Xa") : "rgb");
    EndLine();
}

// Takes inks from 0 to 255, 255 being full ink, and clamps what lies outside. The colour is
// written at once, unlike those of SetFillColor and SetStrokeColor, which wait for a path.
void KTEPSWriter::EPSSetCMYKColor(int cyan, int magenta, int yellow, int black) {
    BeginPage();
    const int values[4] = {cyan, magenta, yellow, black};
    double inks[4];
    for (int k = 0; k < 4; ++k)
        inks[k] = std::clamp(values[k], 0, 255) / 255.0;
    if (IsSeparated()) {
        for (int plate = 0; plate < kPlateCount; ++plate)
            PlateGrey(plate, inks, kBoth);
    } else if (m_illustrator) {
        // Illustrator keeps the fill and the stroke colour apart: both take it.
        for (const char* op : {"k", "K"}) {
            for (double ink : inks)
                Num(ink);
            Token(op);
            EndLine();
        }
    } else {
        for (double ink : inks)
            Num(ink);
        Token("cmyk");
        EndLine();
    }
    // Neither colour state holds an RGB colour now.
    std::fill(m_current, m_current + 3, -1);
    std::fill(m_currentStroke, m_currentStroke + 3, -1);
}

void KTEPSWriter::SetLineWidth(double width) {
    BeginPage();
    Num(width);
    Token("w");
    EndLine();
}

void KTEPSWriter::SetLineJoin(int join) {
    BeginPage();
    Num(join);
    Token(m_illustrator ? "j" : "lj");
    EndLine();
}

void KTEPSWriter::SetLineCap(int cap) {
    BeginPage();
    Num(cap);
    Token(m_illustrator ? "J" : "lc");
    EndLine();
}

void KTEPSWriter::SetMiterLimit(double limit) {
    BeginPage();
    Num(limit);
    Token(m_illustrator ? "M" : "sml");
    EndLine();
}

void KTEPSWriter::EPSSetDash(int count, const double* lengths, double phase) {
    BeginPage();
    // PostScript refuses negative lengths and an array of zeros: such a pattern is a solid line.
    bool valid = lengths && count > 0, drawn = false;
    // Stops at the first bad length, and a null array never enters the loop. Lengths 3 and 2 give
    // "[ 3 2 ]", while 0 and 0 pass the check but leave drawn false and give the empty array.
    for (int i = 0; valid && i < count; ++i) {
        valid = std::isfinite(lengths[i]) && lengths[i] >= 0;
        drawn |= lengths[i] > 0;
    }
    Token("[");
    EndLine();
    for (int i = 0; valid && drawn && i < count; ++i)
        Num(lengths[i]);
    Token("]");
    Num(phase);
    Token(m_illustrator ? "setdash" : "ds");
    EndLine();
}

// The six matrix values scale and place the font, so no separate size is written: a 12-unit
// Helvetica in the plain form is "/Helvetica ff [ 12 0 0 12 0 0 ] mf sf".
void KTEPSWriter::EPSSetFont(const char* name, const double matrix[6]) {
    BeginPage();
    NameToken(name);
    Token(m_illustrator ? "findfont [" : "ff [");
    for (int k = 0; k < 6; ++k)
        Num(matrix[k]);
    Token(m_illustrator ? "] makefont setfont" : "] mf sf");
    EndLine();
}

// Text is painted in the colour last written to the page. Neither this method nor EPSShowText
// applies the colour stored by SetFillColor, which waits for FillPath.
void KTEPSWriter::EPSGlyphShow(double x, double y, const char* glyph) {
    BeginPage();
    Num(x), Num(y);
    Token("m");
    NameToken(glyph);
    Token(m_illustrator ? "glyphshow" : "gsh");
    EndLine();
}

void KTEPSWriter::EPSShowText(double x, double y, const char* text, const double* widthShow,
                              const double* aShow) {
    BeginPage();
    Num(x), Num(y);
    Token("m");
    // The operands must come in this order, since awidthshow takes the extra advance and character
    // code of widthshow first, then the advance for all characters, then the string. The code is
    // rounded and clamped to 0-255 because it names a single byte.
    if (widthShow)
        Num(widthShow[0]), Num(widthShow[1]), Num(std::clamp(std::round(widthShow[2]), 0.0, 255.0));
    if (aShow)
        Num(aShow[0]), Num(aShow[1]);
    Raw(StringLiteral(text));
    static const char* const plain[] = {"sh", "wsh", "ash", "awsh"};
    static const char* const full[] = {"show", "widthshow", "ashow", "awidthshow"};
    // The two optional arrays form a two-bit index: widthShow alone gives 1, aShow alone 2, both
    // 3, matching the order of the two lists above.
    const int form = (widthShow ? 1 : 0) + (aShow ? 2 : 0);
    Token(m_illustrator ? full[form] : plain[form]);
    EndLine();
}

void KTEPSWriter::EPSWriteComment(const char* text) {
    // Every line of the text stays a comment, so nothing in it is run.
    std::string line;
    auto flush = [&]() {
        // Text that already starts with a percent sign is kept as it is, so structured comments
        // pass through unchanged.
        if (line.empty() || line[0] != '%')
            line.insert(line.begin(), '%');
        Raw(line);
        EndLine();
        line.clear();
    };
    const char* p = text ? text : "";
    // Empty or null text still gives one line with a lone percent sign, since the loop below would
    // write nothing.
    if (!*p)
        flush();
    while (*p) {
        // A form feed ends a PostScript comment just as a line end does, so it has to start a new
        // commented line. The pair carriage return and line feed counts once: "a\r\nb" gives %a
        // and %b.
        if (*p == '\r' || *p == '\n' || *p == '\f') {
            if (*p == '\r' && p[1] == '\n')
                ++p;
            ++p;
            flush();
            continue;
        }
        line += *p++;
    }
    if (!line.empty())
        flush();
}

// Only stores the colour; FillPath writes it when it differs from the one in force. A gradient
// that was set but not yet used is dropped.
void KTEPSWriter::SetFillColor(int red, int green, int blue) {
    m_fill[0] = red, m_fill[1] = green, m_fill[2] = blue;
    m_gradientPending = false;
}

// The gradient serves one fill: FillPath clears the flag after using it, and later fills go back
// to the stored colour.
void KTEPSWriter::SetFillGradient(const KTEPSGradient& gradient) {
    m_gradient = gradient;
    m_gradientPending = true;
}

void KTEPSWriter::SetStrokeColor(int red, int green, int blue) {
    m_stroke[0] = red, m_stroke[1] = green, m_stroke[2] = blue;
}

void KTEPSWriter::WriteGradient(const KTEPSGradient& g) {
    BeginPage();
    // Radial gradients, kind 2, take two circles of three numbers each; axial ones take two
    // points.
    const int n = g.kind == 2 ? 6 : 4;
    Token("[");
    for (int k = 0; k < n; ++k)
        Num(g.coords[k]);
    Token("]");
    Num(double(g.colours.size()));
    EndLine();
    // The colour table goes out as a hexadecimal string, six digits a colour, with a line end
    // after every 32 colours. Coordinates, count and this string are left on the stack in the
    // order in which kgrad takes them off again.
    Token("<");
    for (size_t plate = 0; plate < m_plates.size(); ++plate) {
        std::string& text = m_plates[plate];
        text.reserve(text.size() + g.colours.size() * 6 + g.colours.size() / 16 + 8);
        for (size_t k = 0; k < g.colours.size(); ++k) {
            // The mask drops the top byte, so the value prints as exactly six digits and fits the
            // buffer.
            uint32_t colour = g.colours[k] & 0xFFFFFF;
            if (IsSeparated()) {
                double inks[4];
                RgbInks(int(colour >> 16), int((colour >> 8) & 0xFF), int(colour & 0xFF), inks);
                const uint32_t v = GreyByte(inks[plate]);
                // The shading stays an RGB one on a plate, so the grey is repeated in all three
                // channels: 191 becomes bfbfbf.
                colour = v << 16 | v << 8 | v;
            }
            char hex[8];
            std::snprintf(hex, sizeof hex, "%06x", unsigned(colour));
            if (k % 32 == 0 && k > 0)
                text += "\r\n";
            text += hex;
        }
    }
    Token(">");
    EndLine();
    Token(g.kind == 2 ? "radial" : "axial");
    EndLine();
}

// Turns points into path operators without painting. Type 0 starts a subpath, 2 starts a curve
// made of this point and the next two, and other values draw a line. Without types the points form
// a single open polyline.
void KTEPSWriter::WritePath(int count, const float* points, const uint8_t* types, int subpaths,
                            bool forFill) {
    // Illustrator fills a compound path's subpaths together: "F" between them inside the "*u" bracket.
    const bool grouped = m_illustrator && subpaths > 1 && forFill;
    if (grouped) {
        // Sets _eo in the Illustrator prolog, so the closing *U fills the compound with the
        // even-odd rule and holes stay open.
        Token("1 XR");
        EndLine();
    }
    bool first = true;
    for (int i = 0; i < count; ++i) {
        const uint8_t type = types ? types[i] : (i == 0 ? 0 : 1);
        const double x = points[2 * i], y = points[2 * i + 1];
        if (type == 0) {
            if (!first && grouped) {
                // Inside the *u bracket _cp is true and F paints nothing, so the subpaths gather
                // in one path until *U fills them together.
                Token("F");
                EndLine();
            }
            first = false;
            Num(x), Num(y);
            Token("m");
        } else if (type == 2 && i + 2 < count) {
            for (int k = 0; k < 3; ++k)
                Num(points[2 * (i + k)]), Num(points[2 * (i + k) + 1]);
            Token("c");
            // The loop adds the third step, so the next pass starts after the curve's end point.
            i += 2;
        } else {
            Num(x), Num(y);
            Token(m_illustrator ? "L" : "l");
        }
        EndLine();
    }
}

// Writes the path alone, with no colour. For an Illustrator compound the caller puts
// EPSBeginCompound before it and EPSFill after it, with the same subpath count, as FillPath does.
void KTEPSWriter::EPSWritePath(int count, const float* points, const uint8_t* types, int subpaths) {
    if (count <= 0 || !points)
        return;
    BeginPage();
    WritePath(count, points, types, subpaths);
}

void KTEPSWriter::EPSBeginCompound() {
    BeginPage();
    if (m_illustrator) {
        Token("*u");
        EndLine();
    }
}

// In the plain form rule 1 fills by winding number and any other value by even-odd. The
// Illustrator form ignores rule: F fills a single path at once, and with two or more subpaths the
// *U does the painting.
void KTEPSWriter::EPSFill(int rule, int subpaths) {
    BeginPage();
    if (m_illustrator) {
        Token("F");
        EndLine();
        if (subpaths >= 2) {
            Token("*U");
            EndLine();
        }
    } else {
        Token(rule == 1 ? "fl" : "ef");
        EndLine();
    }
}

void KTEPSWriter::EPSStroke() {
    BeginPage();
    Token(m_illustrator ? "S" : "st");
    EndLine();
}

// Clipping leaves the path in place, so newpath has to follow or the next path would be added to
// it.
void KTEPSWriter::EPSClip(int rule) {
    BeginPage();
    if (m_illustrator)
        Token(rule == 1 ? "clip newpath" : "eoclip newpath");
    else
        Token(rule == 1 ? "cl n" : "ec n");
    EndLine();
}

void KTEPSWriter::EPSInitClip() {
    BeginPage();
    Token(m_illustrator ? "initclip" : "ic");
    EndLine();
}

// Fills with the pending gradient or the stored colour, writing the colour only when it differs
// from the last one written. With several subpaths the order is compound start, colour, path, then
// EPSFill, which closes the compound.
void KTEPSWriter::FillPath(int count, const float* points, const uint8_t* types) {
    if (count <= 0 || !points)
        return;
    BeginPage();
    int subpaths = 1;
    if (types) {
        subpaths = 0;
        for (int i = 0; i < count; ++i)
            subpaths += types[i] == 0;
    }
    if (subpaths > 1)
        EPSBeginCompound();
    if (m_gradientPending) {
        WriteGradient(m_gradient);
        // A pattern is now the current colour, so the remembered RGB is marked unknown; otherwise
        // a later fill in the same RGB would be painted with the gradient.
        m_current[0] = m_current[1] = m_current[2] = -1;
        m_gradientPending = false;
    } else if (!std::equal(m_fill, m_fill + 3, m_current)) {
        SetColor(m_fill[0], m_fill[1], m_fill[2], false);
        std::copy(m_fill, m_fill + 3, m_current);
    }
    WritePath(count, points, types, subpaths);
    EPSFill(0, subpaths);
}

void KTEPSWriter::StrokePath(int count, const float* points, const uint8_t* types) {
    if (count <= 0 || !points)
        return;
    BeginPage();
    // Plain PostScript has one current colour, so fills and strokes share m_current and a stroke
    // in another colour makes the next fill write its own again. The Illustrator form keeps the
    // two apart, and so does this state.
    int* state = m_illustrator ? m_currentStroke : m_current;
    if (!std::equal(m_stroke, m_stroke + 3, state)) {
        SetColor(m_stroke[0], m_stroke[1], m_stroke[2], true);
        std::copy(m_stroke, m_stroke + 3, state);
    }
    // Passing one subpath and false keeps the F marks of compound fills out of a path that is to
    // be stroked.
    WritePath(count, points, types, 1, false);
    EPSStroke();
}

void KTEPSWriter::SaveState() {
    BeginPage();
    Token(m_illustrator ? "gsave" : "gs");
    EndLine();
}

// Has to match an earlier SaveState.
void KTEPSWriter::RestoreState() {
    Token(m_illustrator ? "grestore" : "gr");
    EndLine();
    // The colour in force is the one before the save.
    std::fill(m_current, m_current + 3, -1);
    std::fill(m_currentStroke, m_currentStroke + 3, -1);
}

// The clip is undone by the restore in EndClip, so the two calls have to be paired and may be
// nested. The even-odd rule is used, as in FillPath.
void KTEPSWriter::BeginClip(int count, const float* points, const uint8_t* types) {
    SaveState();
    if (count > 0 && points) {
        WritePath(count, points, types, 1, false);
    } else {
        // Without a path the clip is a single point with no area, so what is drawn before EndClip
        // does not show.
        Token("0 0 m"); // an empty clip
        EndLine();
    }
    EPSClip(0);
}

void KTEPSWriter::EndClip() {
    RestoreState();
}

// Does not count digits. The plates advance in step, so callers add 2 to m_hexDigits once for a
// byte sent to all of them.
void KTEPSWriter::HexByte(size_t plate, uint8_t byte) {
    static const char hex[] = "0123456789abcdef";
    std::string& text = m_plates[plate];
    text += hex[byte >> 4];
    text += hex[byte & 15];
}

// Ends a line only when it has digits, so calling it after a full line adds no blank one.
void KTEPSWriter::EndHexLines() {
    if (m_hexDigits)
        EndLine();
    m_hexDigits = 0;
}

// Paints an RGB image through the path as a clip. The identity matrix in the image operator makes
// one sample one unit wide, so image.matrix alone decides size and place. Nothing is written when
// the pixel array is shorter than width x height x 3.
void KTEPSWriter::FillPathWithImage(int count, const float* points, const uint8_t* types,
                                    const KTEPSImage& image) {
    if (count <= 0 || image.width <= 0 || image.height <= 0 ||
        image.rgb.size() < size_t(image.width) * size_t(image.height) * 3)
        return;
    BeginClip(count, points, types);
    Token("[");
    for (double v : image.matrix)
        Num(v);
    Token(m_illustrator ? "] concat" : "] cc");
    EndLine();
    // One row per call of the data procedure.
    const size_t row = size_t(image.width) * 3;
    Token("/kimgrow " + std::to_string(row) + (m_illustrator ? " string def" : " str d"));
    EndLine();
    Token(std::to_string(image.width) + " " + std::to_string(image.height) + " 8 [ 1 0 0 1 0 0 ]");
    Token(m_illustrator ? "{currentfile kimgrow readhexstring pop} false 3 colorimage"
                        : "{cf kimgrow rh pop} f 3 ci");
    EndLine();
    const size_t bytes = size_t(image.width) * size_t(image.height) * 3;
    // Two digits a byte, and two characters of line end for every 37 bytes, which bytes / 18
    // covers.
    for (std::string& text : m_plates)
        text.reserve(text.size() + bytes * 2 + bytes / 18 + 16);
    m_hexDigits = 0;
    for (size_t i = 0; i < bytes; i += 3) {
        const uint8_t* px = &image.rgb[i];
        uint8_t plates[kPlateCount] = {};
        if (IsSeparated()) {
            double inks[4];
            RgbInks(px[0], px[1], px[2], inks);
            for (int plate = 0; plate < kPlateCount; ++plate)
                plates[plate] = GreyByte(inks[plate]);
        }
        // The operator expects three channels on each plate too, so a plate repeats its grey level
        // three times while the single form writes red, green and blue.
        for (int ch = 0; ch < 3; ++ch) {
            for (size_t plate = 0; plate < m_plates.size(); ++plate)
                HexByte(plate, IsSeparated() ? plates[plate] : px[ch]);
            m_hexDigits += 2;
            // 74 digits are 37 bytes. Rows may run across line ends, since readhexstring skips
            // characters that are not hexadecimal digits.
            if (m_hexDigits == 74)
                EndHexLines();
        }
    }
    EndHexLines();
    EndClip();
}

// Starts an image whose samples follow through EPSWriteImageData, in as many pieces as the caller
// likes, until EPSEndImage. Kind is 0 for a mask, 1 for one bit a sample and 2 for four ink bytes
// a sample. An image still open is finished first, so its restore stays paired with its save.
void KTEPSWriter::BeginImage(int kind, const double corners[6], int width, int height) {
    if (m_imageKind >= 0)
        EPSEndImage();
    if (width <= 0 || height <= 0 || !corners)
        return;
    SaveState();
    // Maps the unit square to the page: (0, 0) goes to the first corner, (1, 0) to the second and
    // (0, 1) to the third. The first row of samples therefore runs from the first corner to the
    // second.
    const double matrix[6] = {corners[2] - corners[0],
                              corners[3] - corners[1],
                              corners[4] - corners[0],
                              corners[5] - corners[1],
                              corners[0],
                              corners[1]};
    Token("[");
    for (double v : matrix)
        Num(v);
    Token(m_illustrator ? "] concat" : "] cc");
    EndLine();
    static const char* const operators[] = {"maskimg", "monoimg", "cmykimg"};
    const std::string size = " " + std::to_string(width) + " " + std::to_string(height) + " ";
    for (size_t plate = 0; plate < m_plates.size(); ++plate)
        // A plate shows its ink of a colour image as grey levels.
        m_plates[plate] += size + (kind == 2 && IsSeparated() ? "grayimg" : operators[kind]) + "\r\n";
    m_imageKind = kind;
    // One-bit rows are padded to whole bytes: 10 x 4 samples take 2 bytes a row, 8 in all. The
    // same size in colour takes 160 bytes, of which each plate gets 40.
    m_imageBytesLeft =
        kind == 2 ? size_t(width) * size_t(height) * 4 : (size_t(width) + 7) / 8 * size_t(height);
    // Two digits a byte (a plate takes one byte of four of a colour image), a line end every 74.
    const size_t plateBytes = kind == 2 && IsSeparated() ? m_imageBytesLeft / 4 : m_imageBytesLeft;
    for (std::string& text : m_plates)
        text.reserve(text.size() + plateBytes * 2 + plateBytes / 37 * 2 + 64);
    m_imageByte = 0;
    m_hexDigits = 0;
}

void KTEPSWriter::EPSBeginMaskImage(const double corners[6], int width, int height) {
    BeginImage(0, corners, width, height);
}

void KTEPSWriter::EPSBeginMonoImage(const double corners[6], int width, int height) {
    BeginImage(1, corners, width, height);
}

void KTEPSWriter::EPSBeginColorImage(const double corners[6], int width, int height) {
    BeginImage(2, corners, width, height);
}

void KTEPSWriter::EPSWriteImageData(const uint8_t* bytes, size_t count) {
    if (m_imageKind < 0 || !bytes)
        return;
    // Bytes beyond the announced size are dropped, because the interpreter would take the extra
    // digits for program text.
    count = std::min(count, m_imageBytesLeft);
    m_imageBytesLeft -= count;
    const bool separated = IsSeparated();
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        if (!separated || m_imageKind == 0) {
            for (size_t plate = 0; plate < m_plates.size(); ++plate)
                HexByte(plate, byte);
        } else if (m_imageKind == 1) {
            // A grey image is black ink only: white on the other plates.
            for (size_t plate = 0; plate < m_plates.size(); ++plate)
                HexByte(plate, plate == 3 ? byte : 0xFF);
        } else {
            // Collects the four inks of a sample, which may arrive in separate calls, so the state
            // is kept in members. Each plate then gets its ink as a grey: 0, 64, 64, 127 become
            // 255, 191, 191, 128. The continue also skips the digit count until a byte has really
            // been written.
            m_sample[m_imageByte++] = byte;
            if (m_imageByte < 4)
                continue;
            m_imageByte = 0;
            for (size_t plate = 0; plate < m_plates.size(); ++plate)
                HexByte(plate, uint8_t(255 - m_sample[plate]));
        }
        m_hexDigits += 2;
        if (m_hexDigits == 74)
            EndHexLines();
    }
}

// Fills up what is missing with zero bytes, ends the hexadecimal line and undoes the save of
// BeginImage.
void KTEPSWriter::EPSEndImage() {
    if (m_imageKind < 0)
        return;
    // The image operators read exactly their samples: short data would swallow what follows.
    static const uint8_t zeros[256] = {};
    while (m_imageBytesLeft > 0)
        EPSWriteImageData(zeros, std::min(m_imageBytesLeft, sizeof zeros));
    EndHexLines();
    // The kind is reset only after the padding loop: EPSWriteImageData does nothing when no image
    // is open, so the count would not fall and the loop would not end.
    m_imageKind = -1;
    RestoreState();
}

// Writes each plate to the path Stage returns and calls Commit once after the last, so a failure
// on one plate returns before any Commit.
bool KTEPSWriter::Save(const std::string& path, int* error) const {
    KTFrameFiles files;
    for (size_t plate = 0; plate < m_plates.size(); ++plate) {
        const std::string target = IsSeparated() ? PlatePath(path, int(plate)) : path;
        const std::string temporary = files.Stage(target);
        // Cleared so that a value left by an earlier call is not reported; EIO stands in when the
        // library sets none.
        errno = 0;
        FILE* f = std::fopen(temporary.c_str(), "wb");
        bool ok = f != nullptr;
        if (ok) {
            const std::string& text = m_plates[plate];
            ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
            // The file is closed even after a short write, and the result of closing counts too,
            // since buffered data may fail to reach the disk only then.
            ok = (std::fclose(f) == 0) && ok;
        }
        if (!ok) {
            if (error)
                *error = errno ? errno : EIO;
            return false; // the staged temporaries go with files
        }
    }
    std::string failed;
    int e = 0;
    if (!files.Commit(failed, e)) {
        if (error)
            *error = e;
        return false;
    }
    return true;
}

// Works once; later calls return at the flag. An open image is completed first, because its
// missing samples would otherwise be read from the trailer.
void KTEPSWriter::Close() {
    if (m_closed)
        return;
    if (m_imageKind >= 0)
        EPSEndImage();
    m_closed = true;
    // An empty page is begun here, so the restore has its save.
    BeginPage();
    if (m_illustrator) {
        Line("%%PageTrailer");
        Line("gsave annotatepage grestore showpage");
        Line("%%Trailer");
        Line("Adobe_Illustrator_AI5 /terminate get exec");
    } else {
        // Restores the save made by BeginPage before the page is shown.
        Token("sav rs");
        EndLine();
        Token("showpage");
        EndLine();
    }
    m_pagePending = true;
    Line("%%EOF");
}
