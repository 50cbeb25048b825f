#include "export/KTEPSWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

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
// format names, with the gradient procedures of the plain form.
const char kIllustratorProlog[] =
    "/Adobe_Illustrator_AI5 60 dict def\n"
    "Adobe_Illustrator_AI5 begin\n"
    "/d{def}bind def /b{bind}bind d /bd{b d}b d /x{exch}bd\n"
    "/_fc [0 0 0] d /_sc [0 0 0] d /_eo false d /_cp false d /_pat false d\n"
    "/initialize{Adobe_Illustrator_AI5 begin}bd\n"
    "/terminate{end}bd\n"
    "/annotatepage{}bd\n"
    "/Xa{3 array astore /_fc x d 4{pop}repeat /_pat false d}bd\n"
    "/XA{3 array astore /_sc x d 4{pop}repeat}bd\n"
    "/m{moveto}bd /L{lineto}bd /c{curveto}bd\n"
    "/w{setlinewidth}bd /j{setlinejoin}bd /J{setlinecap}bd /M{setmiterlimit}bd\n"
    "/XR{1 eq /_eo x d}bd\n"
    "/_fill{_pat not{_fc aload pop setrgbcolor}if _eo{eofill}{fill}ifelse newpath}bd\n"
    "/F{_cp not{_fill}if}bd\n"
    "/S{_sc aload pop setrgbcolor stroke /_pat false d}bd\n"
    "/*u{/_cp true d}bd\n"
    "/*U{/_cp false d _fill /_eo false d}bd\n";

const char kIllustratorGradients[] = "/axial{/kgt 2 d kgrad /_pat true d}bd\n"
                                     "/radial{/kgt 3 d kgrad /_pat true d}bd\n"
                                     "end";

} // namespace

std::string KTEPSWriter::Number(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", v);
    std::string s = buffer;
    const size_t comma = s.find(',');
    if (comma != std::string::npos)
        s[comma] = '.';
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    return s;
}

void KTEPSWriter::Line(const char* text) {
    m_text += text;
    EndLine();
}

void KTEPSWriter::Token(const std::string& text) {
    m_text += ' ';
    m_text += text;
}

KTEPSWriter::KTEPSWriter(int resolution, bool illustrator, const int box[4])
    : m_illustrator(illustrator), m_resolution(resolution > 0 ? resolution : 72) {
    m_text.reserve(8192);
    Line("%!PS-Adobe-3.0 EPSF-3.0");
    Line("%%Creator: Ondrel Kalvo 3D");
    m_text += "%%BoundingBox:";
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
        procs = std::string(kIllustratorProlog) + kGradientProcedures + "\n" + kIllustratorGradients;
    } else {
        Line("%%BeginProcSet: Ondrel_EPS");
        procs = "/d{def}bind def\n/b{bind}bind d\n/bd{b d}b d\n";
        for (const auto& pair : kAbbreviations)
            procs += std::string("/") + pair[0] + "{" + pair[1] + "}bd\n";
        procs += "/languagelevel wh{p languagelevel}{1}ie\n"
                 " 1 eq{/makepattern{p}bd/setpattern{p}bd/setpagedevice{p}bd}if\n"
                 "/mp{makepattern}bd\n/spt{setpattern}bd\n/spd{setpagedevice}bd\n/rdbyt{cf str1 rh pop}bd\n"
                 "/cmykimg{8 [ 3 i 0 0 5 i 0 0 ] {rdbyt} f 4 ci}bd\n"
                 "/grayimg{8 [ 3 i 0 0 5 i 0 0 ] {rdbyt} ig}bd\n"
                 "/monoimg{1 [ 3 i 0 0 5 i 0 0 ] {rdbyt} ig}bd\n"
                 "/maskimg{true [ 3 i 0 0 5 i 0 0 ] {rdbyt} im}bd\n";
        procs += kGradientProcedures;
    }
    for (char c : procs) {
        if (c == '\n')
            EndLine();
        else
            m_text += c;
    }
    EndLine();
    Line(m_illustrator ? "%%EndResource" : "%%EndProcSet");
    Line("%%EndProlog");
    Line("%%BeginSetup");
    Line(m_illustrator ? "Adobe_Illustrator_AI5 /initialize get exec" : "/str1 1 string def");
    Line("%%EndSetup");
}

void KTEPSWriter::BeginPage() {
    if (!m_pagePending)
        return;
    ++m_page;
    m_text += "%%Page: " + std::to_string(m_page);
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

void KTEPSWriter::SetColor(int r, int g, int b, bool stroke) {
    BeginPage();
    if (m_illustrator) {
        const double c = 1 - r / 255.0, m = 1 - g / 255.0, y = 1 - b / 255.0;
        const double k = std::min({c, m, y});
        Num(c - k), Num(m - k), Num(y - k), Num(k);
    }
    Num(r / 255.0), Num(g / 255.0), Num(b / 255.0);
    Token(m_illustrator ? (stroke ? "XA" : "Xa") : "rgb");
    EndLine();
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

void KTEPSWriter::SetFillColor(int red, int green, int blue) {
    m_fill[0] = red, m_fill[1] = green, m_fill[2] = blue;
    m_gradientPending = false;
}

void KTEPSWriter::SetFillGradient(const KTEPSGradient& gradient) {
    m_gradient = gradient;
    m_gradientPending = true;
}

void KTEPSWriter::SetStrokeColor(int red, int green, int blue) {
    m_stroke[0] = red, m_stroke[1] = green, m_stroke[2] = blue;
}

void KTEPSWriter::WriteGradient(const KTEPSGradient& g) {
    BeginPage();
    const int n = g.kind == 2 ? 6 : 4;
    Token("[");
    for (int k = 0; k < n; ++k)
        Num(g.coords[k]);
    Token("]");
    Num(double(g.colours.size()));
    EndLine();
    Token("<");
    for (size_t k = 0; k < g.colours.size(); ++k) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%06x", unsigned(g.colours[k] & 0xFFFFFF));
        if (k % 32 == 0 && k > 0)
            EndLine();
        m_text += hex;
    }
    Token(">");
    EndLine();
    Token(g.kind == 2 ? "radial" : "axial");
    EndLine();
}

void KTEPSWriter::WritePath(int count, const float* points, const uint8_t* types, int subpaths,
                            bool forFill) {
    if (m_illustrator && subpaths > 1 && forFill) {
        Token("1 XR");
        EndLine();
    }
    bool first = true;
    for (int i = 0; i < count; ++i) {
        const uint8_t type = types ? types[i] : (i == 0 ? 0 : 1);
        const double x = points[2 * i], y = points[2 * i + 1];
        if (type == 0) {
            if (!first && m_illustrator && forFill) {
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
            i += 2;
        } else {
            Num(x), Num(y);
            Token(m_illustrator ? "L" : "l");
        }
        EndLine();
    }
}

void KTEPSWriter::FillPath(int count, const float* points, const uint8_t* types) {
    if (count <= 0)
        return;
    BeginPage();
    int subpaths = 1;
    if (types) {
        subpaths = 0;
        for (int i = 0; i < count; ++i)
            subpaths += types[i] == 0;
    }
    if (m_illustrator && subpaths > 1) {
        Token("*u");
        EndLine();
    }
    if (m_gradientPending) {
        WriteGradient(m_gradient);
        m_current[0] = m_current[1] = m_current[2] = -1;
        m_gradientPending = false;
    } else if (!std::equal(m_fill, m_fill + 3, m_current)) {
        SetColor(m_fill[0], m_fill[1], m_fill[2], false);
        std::copy(m_fill, m_fill + 3, m_current);
    }
    WritePath(count, points, types, subpaths);
    if (m_illustrator) {
        Token("F");
        EndLine();
        if (subpaths >= 2) {
            Token("*U");
            EndLine();
        }
    } else {
        Token("ef");
        EndLine();
    }
}

void KTEPSWriter::StrokePath(int count, const float* points, const uint8_t* types) {
    if (count <= 0)
        return;
    BeginPage();
    int* state = m_illustrator ? m_currentStroke : m_current;
    if (!std::equal(m_stroke, m_stroke + 3, state)) {
        SetColor(m_stroke[0], m_stroke[1], m_stroke[2], true);
        std::copy(m_stroke, m_stroke + 3, state);
    }
    WritePath(count, points, types, 1);
    Token(m_illustrator ? "S" : "st");
    EndLine();
}

void KTEPSWriter::Save() {
    BeginPage();
    Token(m_illustrator ? "gsave" : "gs");
    EndLine();
}

void KTEPSWriter::Restore() {
    Token(m_illustrator ? "grestore" : "gr");
    EndLine();
    // The colour in force is the one before the save.
    std::fill(m_current, m_current + 3, -1);
    std::fill(m_currentStroke, m_currentStroke + 3, -1);
}

void KTEPSWriter::BeginClip(int count, const float* points, const uint8_t* types) {
    Save();
    if (count > 0) {
        WritePath(count, points, types, 1, false);
    } else {
        Token(m_illustrator ? "0 0 moveto" : "0 0 m"); // an empty clip
        EndLine();
    }
    Token(m_illustrator ? "eoclip newpath" : "ec n");
    EndLine();
}

void KTEPSWriter::EndClip() {
    Restore();
}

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
    static const char hex[] = "0123456789abcdef";
    size_t digits = 0;
    m_text.reserve(m_text.size() + image.rgb.size() * 2 + image.rgb.size() / 18 + 16);
    for (const uint8_t byte : image.rgb) {
        m_text += hex[byte >> 4];
        m_text += hex[byte & 15];
        digits += 2;
        if (digits == 74) {
            EndLine();
            digits = 0;
        }
    }
    if (digits)
        EndLine();
    EndClip();
}

void KTEPSWriter::Close() {
    if (m_closed)
        return;
    m_closed = true;
    // An empty page is begun here, so the restore has its save.
    BeginPage();
    if (m_illustrator) {
        Line("%%PageTrailer");
        Line("gsave annotatepage grestore showpage");
        Line("%%Trailer");
        Line("Adobe_Illustrator_AI5 /terminate get exec");
    } else {
        Token("sav rs");
        EndLine();
        Token("showpage");
        EndLine();
    }
    m_pagePending = true;
    Line("%%EOF");
}
