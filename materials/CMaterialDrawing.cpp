// CMaterial: the OpenGL material state and texture of the views.

#include "materials/CMaterial.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <memory>

#include "materials/CImage.h"
#include "materials/patterns/CImagePattern.h"
#include "materials/patterns/CMapObject.h"
#include "render/KTGLRenderingContext.h"

// Frees the texture name a material holds under id in one context. GL acts only on the context
// current on the thread, so another context is made current for the release, and if that fails the
// name goes through Forget instead.
void ReleaseTextureInContext(KTGLRenderingContext* context, const CUniqueID& id) {
    if (!context)
        return;
    KTGLTextureNames& names = context->GetTextureNames();
    if (context->IsCurrentOnThread()) {
        names.Release(id);
        return;
    }
    KTGLRenderingContext* previous = KTGLRenderingContext::GetCurrent();
    if (!context->MakeCurrent()) {
        names.Forget(id);
    } else {
        names.Release(id);
        context->Release();
    }
    // Puts the caller's context back, since its later GL calls would otherwise go to the wrong
    // place.
    if (previous && previous != context)
        previous->MakeCurrent();
}

namespace {

const CImagePattern* ImagePatternOf(const CColorMap* map) {
    return map ? dynamic_cast<const CImagePattern*>(map->GetPattern()) : nullptr;
}

void SetMaterial(GLenum what, const float (&c)[4]) {
    glMaterialfv(GL_FRONT_AND_BACK, what, c);
}

} // namespace

// Returns whether the material is translucent, and sets GL state only when the pass in drawState
// suits it. The result is the same when nothing is set. A transparency of 0.3 gives alpha 0.7,
// which draws in the transparent pass and is skipped in the other.
bool CMaterial::ApplyGLMaterial(uint32_t drawState, uint8_t useColour, uint8_t forceTexture,
                                float alphaOverride, const CColor* added, const CColor* multiplied) {
    // Red, green, blue, alpha and transparency, tinted by the added and multiplied colours.
    auto tinted = [&](const CColor& colour) {
        std::array<float, 5> c = {colour.m_red, colour.m_green, colour.m_blue, 1.0f - colour.m_transparency,
                                  colour.m_transparency};
        // Zero means no override, so an alpha of exactly zero cannot be asked for this way.
        if (alphaOverride != 0.0f)
            c[3] = alphaOverride;
        return c;
    };
    // Adds before it multiplies: 0.2 with 0.3 added and 0.5 multiplied gives 0.25. Nothing is
    // clamped here, and the alpha slot takes m_extra.
    auto tint = [&](std::array<float, 5>& c) {
        if (added) {
            const float a[5] = {added->m_red, added->m_green, added->m_blue, added->m_extra,
                                added->m_transparency};
            for (int i = 0; i < 5; ++i)
                c[size_t(i)] += a[i];
        }
        if (multiplied) {
            const float m[5] = {multiplied->m_red, multiplied->m_green, multiplied->m_blue,
                                multiplied->m_extra, multiplied->m_transparency};
            for (int i = 0; i < 5; ++i)
                c[size_t(i)] *= m[i];
        }
    };
    std::array<float, 5> c = tinted(GetDiffuseColor());
    // Judged before the tint, so added and multiplied colours never move a material to the other
    // pass, while alphaOverride can. The margin below 1 absorbs rounding.
    bool translucent = c[3] < 0.99999f;
    tint(c);
    const bool textured = finish.HasTexture();
    // With a texture the colour's alpha no longer counts; the texture's own alpha picks the pass.
    if (textured) {
        c[3] = 1.0f;
        translucent = finish.texture.HasAlpha();
    }
    const bool transparentPass = (drawState & 0x10000000u) != 0;
    const bool wireframe = (drawState & 0x8u) != 0;
    if (!((translucent && transparentPass) || (!translucent && !transparentPass) || (wireframe && useColour)))
        return translucent;

    const CColor ambientColour = GetAmbientColor();
    if (textured) {
        bool bound = false;
        if ((drawState & 0x1u) || forceTexture) {
            bound = BindGLTexture();
            if (useColour)
                glColor3fv(c.data());
        } else if (!wireframe) {
            if (useColour)
                glColor3fv(c.data());
        } else if (useColour) {
            bound = BindGLTexture();
            glColor3fv(c.data());
        }
        // A texture left bound by an earlier material must not show on this one.
        if (!bound)
            glDisable(GL_TEXTURE_2D);
        // The texture brings the colour, so the diffuse term is a plain grey of the finish's
        // strength.
        const float d = finish.diffuse;
        SetMaterial(GL_DIFFUSE, {d, d, d, 1.0f});
        SetMaterial(GL_AMBIENT, {ambientColour.m_red, ambientColour.m_green, ambientColour.m_blue,
                                 1.0f - ambientColour.m_transparency});
    } else {
        glDisable(GL_TEXTURE_2D);
        if (useColour)
            glColor3fv(c.data());
        SetMaterial(GL_DIFFUSE, {c[0], c[1], c[2], c[3]});
        std::array<float, 5> a = tinted(ambientColour);
        tint(a);
        SetMaterial(GL_AMBIENT, {a[0], a[1], a[2], a[3]});
    }
    if (!(drawState & 0x4u)) {
        const CColor highlight = GetHighlightColor();
        SetMaterial(GL_SPECULAR, {highlight.m_red, highlight.m_green, highlight.m_blue, highlight.m_extra});
        // GL refuses a shininess above 128 and keeps the old value, so 200 is sent as 128.
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::min(GetShininess(), 128.0f));
    }
    return translucent;
}

// Makes the finish's texture current, uploading it at first use in a context. It returns true
// whenever the finish has a texture; after a failed upload texturing is already disabled.
bool CMaterial::BindGLTexture() {
    if (!finish.HasTexture()) {
        if (!glContexts.IsEmpty())
            ReleaseGLTextures();
        glDisable(GL_TEXTURE_2D);
        return false;
    }
    glEnable(GL_TEXTURE_2D);
    KTGLRenderingContext* context = KTGLRenderingContext::GetCurrent();
    // A name is reused only if this material has listed the context and the context's table still
    // knows the id. Zero is no texture name in GL and leads to the upload.
    const uint32_t name = context && glContexts.Find(context) ? context->GetTextureNames().Find(id) : 0;
    if (name != 0)
        glBindTexture(GL_TEXTURE_2D, name);
    else if (!UploadGLTexture(finish.texture, context))
        glDisable(GL_TEXTURE_2D);
    // Repeat where the image patterns tile (and no image pattern means repeat), clamp elsewhere.
    bool repeatS = true, repeatT = true;
    if (const CImagePattern* a = ImagePatternOf(colorMapA)) {
        repeatS = a->image.tileX != 0;
        repeatT = a->image.tileY != 0;
    }
    // Both maps must tile in a direction for it to repeat: A tiling in both and B only in x gives
    // repeat in S and clamp in T.
    if (colorMapB && colorMapB != colorMapA)
        if (const CImagePattern* b = ImagePatternOf(colorMapB)) {
            repeatS = repeatS && b->image.tileX != 0;
            repeatT = repeatT && b->image.tileY != 0;
        }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, repeatS ? GL_REPEAT : GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, repeatT ? GL_REPEAT : GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return true;
}

bool CMaterial::UploadGLTexture(KTMemoryDIB& image, KTGLRenderingContext* context) {
    if (!context || image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return false;
    const int32_t depth = image.GetBitsPerPixel();
    if (depth != 24 && depth != 32)
        return false;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    bool scaled = false;
    // The scaled flag also decides ownership: a scaled copy is deleted on return, which is fine as
    // GL has copied the pixels by then, while an unscaled result is not owned here.
    KTMemoryDIB* sized = image.CreateTextureSizedCopy(scaled, maxSize);
    std::unique_ptr<KTMemoryDIB> copy(scaled ? sized : nullptr);
    if (!sized || !sized->GetBits())
        return false;
    // The name stays the material's in this context: a texture already there is specified again, never
    // deleted, so no other material can be handed the name meanwhile.
    const uint32_t name = context->GetTextureNames().Acquire(id);
    if (name == 0)
        return false;
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    const int32_t pixelBytes = depth / 8;
    // Rows padded to four bytes need no row length: 5 pixels of 24 bits take 15 bytes, padded to
    // 16. For another stride GL is told the row length in pixels, so 80 bytes at 32 bits is 20.
    const bool packed = sized->GetStride() == ((sized->GetWidth() * pixelBytes + 3) & ~3);
    if (!packed)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, sized->GetStride() / pixelBytes);
    glTexImage2D(GL_TEXTURE_2D, 0, depth == 24 ? 3 : 4, sized->GetWidth(), sized->GetHeight(), 0,
                 depth == 24 ? GL_BGR_EXT : GL_BGRA_EXT, GL_UNSIGNED_BYTE, sized->GetBits());
    // Row length is context state and would skew later uploads if left set.
    if (!packed)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // The default minifying filter needs mipmaps, and only level 0 is uploaded.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Listed only after the upload, so BindGLTexture looks for the name here next time.
    if (!glContexts.Find(context))
        glContexts.AddTail(context);
    return true;
}
