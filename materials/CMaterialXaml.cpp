// The material's XAML: its MaterialGroup resource and its animations.

#include "export/KTXAML3DExportData.h"
#include "materials/CMaterial.h"
#include "materials/patterns/CImagePattern.h"

#include <cmath>
#include <vector>

namespace {

using R = KTXAML3DExportData;

// The class is checked before the static_cast, so a missing pattern or one of another kind gives
// null.
const CImagePattern* ImagePatternOf(const CFinish& finish) {
    const CPattern* pattern = finish.colorMap.GetPattern();
    return pattern && pattern->IsKindOf(FindRuntimeClass("CImagePattern")) ? static_cast<const CImagePattern*>(pattern)
                                                                           : nullptr;
}

struct ColorBytes {
    int red, green, blue;
};

ColorBytes BytesOf(const CColor& c) {
    return {R::ColorByte(c.m_red), R::ColorByte(c.m_green), R::ColorByte(c.m_blue)};
}

// XAML wants opacity, the reverse of transparency: 0.25 becomes 0.75.
double OpacityOf(const CColor& c) {
    return R::Finite(1.0 - c.m_transparency);
}

// Keeps ASCII letters, digits, underscore, hyphen and dot, and turns each other byte into an
// underscore: "Oak/dark 2" becomes "Oak_dark_2". The length stays the same, so a character of
// several bytes gives several underscores.
std::string FileSafe(const KTString& text) {
    std::string out(text.GetString());
    for (char& c : out) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok)
            c = '_';
    }
    return out;
}

} // namespace

// Must run before WriteXaml and WriteXamlAnimation, which read the key and the flags set here.
// When disabled it sets only xamlEnabled, and that makes both of them write nothing.
void CMaterial::PrepareXaml(KTXAML3DExportData& writer, bool enabled) {
    xamlEnabled = enabled;
    if (!enabled)
        return;
    // Each enabled material takes the next number, which goes into its key so that materials of
    // the same name can be told apart.
    xamlIndex = writer.m_materialCounter++;
    xamlKey = R::MakeName(GetName().GetString(), "MR", uint32_t(xamlIndex));
    const CFinishKeyFrame* first = keys ? keys->GetFinishKey(0) : nullptr;
    // Only when an image brush is written, so the animations aim at the brush that is there.
    const CImagePattern* pattern = first ? ImagePatternOf(first->finish) : nullptr;
    xamlUsesImage = writer.m_imageMode != 0 && ((pattern && pattern->image.bitmap.IsValid()) || finish.HasTexture());
    xamlHasSpecular = false;
    // Looks at every key, not just the first: a material that starts with a black highlight and
    // gains one later still needs its SpecularMaterial in the group for the animation to aim at.
    for (int i = 0; keys && i < keys->GetKeyCount(); ++i) {
        const CFinishKeyFrame* key = keys->GetFinishKey(i);
        if (!key)
            continue;
        // Compared as bytes, the form in which the colour is written, so a highlight too weak to
        // show there counts as none.
        const ColorBytes b = BytesOf(key->finish.GetHighlightColor());
        if (b.red || b.green || b.blue)
            xamlHasSpecular = true;
    }
}

// Writes the still state of the material: the brush with the first key's finish, or the current
// finish if there are no keys. WriteXamlAnimation addresses the elements by position, so
// DiffuseMaterial must stay the first child and SpecularMaterial the second.
void CMaterial::WriteXaml(KTXAML3DExportData& writer, const char* indent) {
    if (!xamlEnabled)
        return;
    const CFinishKeyFrame* first = keys ? keys->GetFinishKey(0) : nullptr;
    const CFinish& firstFinish = first ? first->finish : finish;
    KTString keyAttribute;
    // Only document kind 0 gets an x:Key, the name under which a resource is looked up; otherwise
    // the group is written without one.
    if (writer.m_documentKind == 0)
        keyAttribute.Format(" x:Key=\"%s\" ", xamlKey.GetString());
    writer.Line(indent, "\t\t\t<MaterialGroup%s>", keyAttribute.GetString());
    writer.Line(indent, "\t\t\t\t<DiffuseMaterial>");
    writer.Line(indent, "\t\t\t\t\t<DiffuseMaterial.Brush>");
    const CImagePattern* pattern = ImagePatternOf(firstFinish);
    // The image pattern's bitmap comes first, then the finish's texture; with neither the brush is
    // a solid colour.
    const KTMemoryDIB* image = pattern && pattern->image.bitmap.IsValid() ? &pattern->image.bitmap
                               : finish.HasTexture()                      ? &finish.texture
                                                                          : nullptr;
    bool brushWritten = false;
    if (image && writer.m_imageMode != 0) {
        const std::string fileName = FileSafe(writer.m_imagePrefix) + xamlKey.GetString() + ".png";
        // Without an image folder the document's folder serves. A slash is added only where it is
        // missing, and an empty folder stays empty, since adding one would point to the root.
        std::string folder = (writer.m_imageFolder.IsEmpty() ? writer.m_folder : writer.m_imageFolder).GetString();
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        const std::string path = folder + fileName;
        if (!KTMemoryDIB::WriteImageFile(*image, path.c_str(), "PNG", writer.m_imageOption == 0, 100)) {
            KTString text;
            text.Format("The image file %s could not be written.", path.c_str());
            writer.Fail(text);
        }
        // Mode 2 names the image by a pack URI, which finds it among the application's resources,
        // so the project must list it as a Resource. Other modes refer to a file beside the
        // document.
        const std::string source = (writer.m_imageMode == 2 ? "pack://application:,,,/" : "./") + fileName;
        if (writer.m_imageMode == 2) {
            // Inline materials are written once per surface side; the project lists each image once.
            const std::string item = "    <Resource Include=\"" + R::Escape(fileName.c_str()) + "\"/>\n";
            if (writer.m_resourceItems.find(item) == std::string::npos)
                writer.m_resourceItems += item;
        }
        // One TileMode covers both directions, so tiling in either one is enough, and a texture
        // without an image pattern tiles too.
        const bool tiled = !pattern || pattern->image.tileX != 0 || pattern->image.tileY != 0;
        writer.Line(indent,
                    "\t\t\t\t\t\t<ImageBrush ImageSource=\"%s\" TileMode=\"%s\" ViewportUnits=\"Absolute\" "
                    "Viewport=\"0 0 1 1\" AlignmentX=\"Left\" AlignmentY=\"Top\" Opacity=\"%f\" />",
                    R::Escape(source.c_str()).c_str(), tiled ? "Tile" : "None", 1.0);
        brushWritten = true;
    }
    // Also reached when there is an image but the image mode is 0.
    if (!brushWritten) {
        const CColor pigment = firstFinish.GetPigmentColor();
        const ColorBytes b = BytesOf(pigment);
        writer.Line(indent, "\t\t\t\t\t\t<SolidColorBrush Color=\"#%02X%02X%02X\" Opacity=\"%f\"/>", b.red,
                    b.green, b.blue, OpacityOf(pigment));
    }
    writer.Line(indent, "\t\t\t\t\t</DiffuseMaterial.Brush>");
    writer.Line(indent, "\t\t\t\t</DiffuseMaterial>");
    if (xamlHasSpecular) {
        const CColor highlight = firstFinish.GetHighlightColor();
        const ColorBytes b = BytesOf(highlight);
        writer.Line(indent, "\t\t\t\t<SpecularMaterial SpecularPower=\"%g\">", R::Finite(GetShininess()));
        writer.Line(indent, "\t\t\t\t\t<SpecularMaterial.Brush>");
        writer.Line(indent, "\t\t\t\t\t\t<SolidColorBrush Color=\"#%02X%02X%02X\" Opacity=\"%f\"/>", b.red,
                    b.green, b.blue, OpacityOf(highlight));
        writer.Line(indent, "\t\t\t\t\t</SpecularMaterial.Brush>");
        writer.Line(indent, "\t\t\t\t</SpecularMaterial>");
    }
    writer.Line(indent, "\t\t\t</MaterialGroup>");
}

// Writes one key frame timeline for each animated property of the group from WriteXaml. The prefix
// leads from the target element to the material, and the fixed paths go on from there to the
// brush.
void CMaterial::WriteXamlAnimation(KTXAML3DExportData& writer, const char* indent, const char* propertyPrefix,
                                   const char* targetName) {
    if (!xamlEnabled || !keys || !HasAnimation())
        return;
    const double D = writer.Duration();
    const KTString begin = R::TimeText(0.0);
    const KTString duration = R::TimeText(D);
    enum Value { pigmentColor, pigmentOpacity, highlightColor };
    // Writes a whole timeline: the opening tag, the frames of the finish keys, a closing frame if
    // needed, and the end tag.
    const auto animation = [&](bool colour, const char* path, Value value) {
        const char* element = colour ? "ColorAnimationUsingKeyFrames" : "DoubleAnimationUsingKeyFrames";
        writer.Line(indent,
                    "\t\t<%s%s BeginTime=\"%s\" Duration=\"%s\" Storyboard.TargetName=\"%s\" "
                    "Storyboard.TargetProperty=\"%s%s\">",
                    element, writer.RepeatText(), begin.GetString(), duration.GetString(),
                    R::Escape(targetName).c_str(), R::Escape(propertyPrefix).c_str(), path);
        CColor last;
        double lastEnd = 0.0;
        const auto frame = [&](double seconds, const CColor& c) {
            if (colour) {
                const ColorBytes b = BytesOf(c);
                writer.Line(indent, "\t\t\t<LinearColorKeyFrame KeyTime=\"%s\" Value=\"#%02X%02X%02X\" />",
                            R::TimeText(seconds).GetString(), b.red, b.green, b.blue);
            } else {
                writer.Line(indent, "\t\t\t<LinearDoubleKeyFrame KeyTime=\"%s\" Value=\"%.10g\" />",
                            R::TimeText(seconds).GetString(), OpacityOf(c));
            }
        };
        for (int i = 0; i < keys->GetKeyCount(); ++i) {
            const CFinishKeyFrame* key = keys->GetFinishKey(i);
            if (!key)
                continue;
            const CColor c = value == highlightColor ? key->finish.GetHighlightColor() : key->finish.GetPigmentColor();
            const double start = writer.Seconds(key->GetStartTime()), end = writer.Seconds(key->GetEndTime());
            // A key holds its value from start to end, so it gets two equal frames: a key from 1 s
            // to 3 s is steady between them, and the change to the next key runs from 3 s on. A
            // key of no length gets one frame.
            frame(start, c);
            if (std::fabs(end - start) >= 0.00001)
                frame(end, c);
            last = c;
            lastEnd = end;
        }
        // Carries the last value on to the end of the document: with the last key ending at 4 s
        // and a duration of 6 s, one more frame is written at 6 s.
        if (std::fabs(D - lastEnd) > 0.00001)
            frame(D, last);
        writer.Line(indent, "\t\t</%s>", element);
    };
    // The path must name the brush type that WriteXaml wrote, or it would not resolve. An image
    // brush has no colour to animate, only its opacity.
    if (xamlUsesImage) {
        animation(false, ".(MaterialGroup.Children)[0].(DiffuseMaterial.Brush).(ImageBrush.Opacity)", pigmentOpacity);
    } else {
        animation(true, ".(MaterialGroup.Children)[0].(DiffuseMaterial.Brush).(SolidColorBrush.Color)", pigmentColor);
        animation(false, ".(MaterialGroup.Children)[0].(DiffuseMaterial.Brush).(SolidColorBrush.Opacity)",
                  pigmentOpacity);
    }
    // Child 1 exists only when WriteXaml wrote the SpecularMaterial, which hangs on this same
    // flag.
    if (xamlHasSpecular) {
        animation(true, ".(MaterialGroup.Children)[1].(SpecularMaterial.Brush).(SolidColorBrush.Color)",
                  highlightColor);
        animation(false, ".(MaterialGroup.Children)[1].(SpecularMaterial.Brush).(SolidColorBrush.Opacity)",
                  pigmentOpacity);
    }
}
