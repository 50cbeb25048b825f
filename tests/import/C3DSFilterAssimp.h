/*
 * Runs the assimp command-line tool on a model file, parses the XML it leaves beside the input
 * with libxml2 and copies the values into plain C++ containers. ReadWithAssimp and
 * ReadCamerasAndLights are independent entry points, each doing its own export, parse and tree
 * walk. Small helpers turn nodes, attributes and text into std types, so libxml2's own strings
 * stay inside them. A failed export or parse gives false, while an absent section just adds
 * nothing. Results are appended to what the caller passes in, so mesh and material indices match
 * only if the scene starts empty.
 */
#pragma once
// What assimp (assimp-utils) reads of a 3DS file: its XML dump (meshes with their face corners, texture
// coordinates, materials, node hierarchy and key frames) and, through its COLLADA output, the cameras'
// field of view and the lights' colours.

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace assimptest {

namespace fs = std::filesystem;

// Returns the raw std::system status, where 0 means success. In "a && b" the redirection binds to
// b alone.
inline int Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// xmlGetProp returns a copy that must be freed here. A missing attribute becomes "", which atoi
// and atof then turn into 0.
inline std::string Attr(xmlNodePtr node, const char* name) {
    xmlChar* value = xmlGetProp(node, BAD_CAST name);
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    if (value)
        xmlFree(value);
    return text;
}

// Joins the text of the node and all its descendants; the returned copy is freed here as well.
inline std::string Content(xmlNodePtr node) {
    xmlChar* text = xmlNodeGetContent(node);
    std::string s = text ? reinterpret_cast<const char*>(text) : "";
    if (text)
        xmlFree(text);
    return s;
}

// Looks at direct children only, in document order. A null parent gives an empty list, so the
// result of First can be passed in unchecked.
inline std::vector<xmlNodePtr> Elements(xmlNodePtr parent, const char* name) {
    std::vector<xmlNodePtr> out;
    for (xmlNodePtr n = parent ? parent->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<const char*>(n->name)) == name)
            out.push_back(n);
    return out;
}

inline xmlNodePtr First(xmlNodePtr parent, const char* name) {
    auto all = Elements(parent, name);
    return all.empty() ? nullptr : all[0];
}

// Stops at the first token that is not a number: "1 2 x 3" gives {1, 2}, and quoted text gives an
// empty list.
inline std::vector<double> Numbers(const std::string& text) {
    std::vector<double> v;
    std::istringstream in(text);
    double d;
    while (in >> d)
        v.push_back(d);
    return v;
}

// What assimp reports of a 3DS file (its XML dump).
struct AssimpScene {
    // Face entries index positions, and also uvs when that is not empty. The material number
    // indexes AssimpScene::materials.
    struct Mesh {
        std::vector<std::array<double, 3>> positions;
        std::vector<std::array<double, 2>> uvs;
        std::vector<std::array<int, 3>> faces;
        int material = 0;
    };
    struct Material {
        std::string name;
        std::array<double, 3> diffuse{};
        std::array<double, 3> ambient{};
        std::string texture;
        // An emissive colour that is not black.
        bool emissive = false;
    };
    // Each key pairs its time attribute, unconverted, with a value. The three lists are filled
    // separately and may differ in length.
    struct Channel {
        std::vector<std::pair<double, std::array<double, 3>>> positions;
        std::vector<std::pair<double, std::array<double, 4>>> rotations; // w, x, y, z
        std::vector<std::pair<double, std::array<double, 3>>> scalings;
    };
    std::vector<Mesh> meshes;
    std::vector<Material> materials;
    // Node name -> parent name.
    std::map<std::string, std::string> parents;
    // Node name -> indices into meshes. Nodes without mesh references get no entry, so the size
    // counts named mesh nodes.
    std::map<std::string, std::vector<int>> nodeMeshes;
    std::map<std::string, Channel> channels;
    std::vector<std::pair<std::string, double>> cameras; // name, horizontal field of view (radians)
    std::vector<std::pair<std::string, std::array<double, 3>>> lights; // name, diffuse colour
};

// Records a node before its children, passing its own name down as their parent; the top node has
// parent "". Names are the keys, so for nodes sharing a name the later parent replaces the earlier
// one while their mesh indices accumulate.
inline void CollectNodes(xmlNodePtr node, const std::string& parent, AssimpScene& scene) {
    const std::string name = Attr(node, "name");
    scene.parents[name] = parent;
    if (xmlNodePtr refs = First(node, "MeshRefs"))
        for (double d : Numbers(Content(refs)))
            scene.nodeMeshes[name].push_back(int(d));
    if (xmlNodePtr list = First(node, "NodeList"))
        for (xmlNodePtr child : Elements(list, "Node"))
            CollectNodes(child, name, scene);
}

inline bool ReadWithAssimp(const fs::path& file, AssimpScene& scene) {
    // The suffix is added to the full name, so m.3ds gives m.3ds.assxml; the dump stays on disk
    // afterwards.
    const fs::path dump = file.string() + ".assxml";
    if (Run("assimp export '" + file.string() + "' '" + dump.string() + "' -fassxml") != 0)
        return false;
    // XML_PARSE_HUGE lifts libxml2's size limits, which the text of a long vertex list could
    // exceed.
    xmlDocPtr doc = xmlReadFile(dump.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
    if (!doc)
        return false;
    // Accepts the scene either as a child of the root element or as the root itself.
    xmlNodePtr root = First(xmlDocGetRootElement(doc), "Scene");
    if (!root)
        root = xmlDocGetRootElement(doc);
    if (xmlNodePtr top = First(root, "Node"))
        CollectNodes(top, "", scene);
    if (xmlNodePtr list = First(root, "MaterialList")) {
        for (xmlNodePtr m : Elements(list, "Material")) {
            AssimpScene::Material material;
            for (xmlNodePtr p : Elements(First(m, "MatPropertyList"), "MatProperty")) {
                const std::string key = Attr(p, "key");
                const std::string text = Content(p);
                const std::vector<double> v = Numbers(text);
                if (key == "?mat.name") {
                    // Keeps what lies between the outer quotes: for "Red" with its quotes a is 0
                    // and b is 4, so three characters from index 1 remain. Without quotes both are
                    // npos, the start wraps to 0 and the whole text is kept.
                    const size_t a = text.find('"'), b = text.rfind('"');
                    material.name = text.substr(a + 1, b - a - 1);
                } else if (key == "$clr.diffuse" && v.size() >= 3) {
                    material.diffuse = {v[0], v[1], v[2]};
                } else if (key == "$clr.emissive") {
                    for (const double c : v)
                        material.emissive = material.emissive || c != 0.0;
                } else if (key == "$clr.ambient" && v.size() >= 3) {
                    material.ambient = {v[0], v[1], v[2]};
                } else if (key == "$tex.file" && Attr(p, "tex_usage") == "Diffuse") {
                    const size_t a = text.find('"'), b = text.rfind('"');
                    material.texture = text.substr(a + 1, b - a - 1);
                }
            }
            // Added even when no property was recognised, so that positions in the list keep
            // matching the meshes' material_index.
            scene.materials.push_back(material);
        }
    }
    if (xmlNodePtr list = First(root, "MeshList")) {
        for (xmlNodePtr m : Elements(list, "Mesh")) {
            AssimpScene::Mesh mesh;
            mesh.material = std::atoi(Attr(m, "material_index").c_str());
            if (xmlNodePtr p = First(m, "Positions")) {
                const auto v = Numbers(Content(p));
                // An incomplete triple at the end is dropped: seven numbers give two points.
                for (size_t i = 0; i + 2 < v.size(); i += 3)
                    mesh.positions.push_back({v[i], v[i + 1], v[i + 2]});
            }
            if (xmlNodePtr t = First(m, "TextureCoords")) {
                const auto v = Numbers(Content(t));
                const int n = std::atoi(Attr(t, "num_components").c_str());
                // Steps by the component count and keeps the first two of each group, so with n =
                // 3 the pairs start at 0, 3, 6. The n > 0 test prevents an endless loop when the
                // attribute is missing.
                for (size_t i = 0; n > 0 && i + size_t(n) - 1 < v.size(); i += size_t(n))
                    mesh.uvs.push_back({v[i], v[i + 1]});
            }
            if (xmlNodePtr f = First(m, "FaceList"))
                for (xmlNodePtr face : Elements(f, "Face")) {
                    const auto v = Numbers(Content(face));
                    // Points, lines and larger polygons are skipped, leaving triangles alone in
                    // the list.
                    if (v.size() == 3)
                        mesh.faces.push_back({int(v[0]), int(v[1]), int(v[2])});
                }
            scene.meshes.push_back(mesh);
        }
    }
    if (xmlNodePtr list = First(root, "AnimationList"))
        for (xmlNodePtr a : Elements(list, "Animation"))
            if (xmlNodePtr channels = First(a, "NodeAnimList"))
                for (xmlNodePtr c : Elements(channels, "NodeAnim")) {
                    // Creates the channel even if no keys follow. Several animations of one node
                    // append to the same channel.
                    AssimpScene::Channel& channel = scene.channels[Attr(c, "node")];
                    if (xmlNodePtr keys = First(c, "PositionKeyList"))
                        for (xmlNodePtr k : Elements(keys, "PositionKey")) {
                            const auto v = Numbers(Content(k));
                            if (v.size() >= 3)
                                channel.positions.push_back(
                                    {std::atof(Attr(k, "time").c_str()), {v[0], v[1], v[2]}});
                        }
                    if (xmlNodePtr keys = First(c, "ScalingKeyList"))
                        for (xmlNodePtr k : Elements(keys, "ScalingKey")) {
                            const auto v = Numbers(Content(k));
                            if (v.size() >= 3)
                                channel.scalings.push_back(
                                    {std::atof(Attr(k, "time").c_str()), {v[0], v[1], v[2]}});
                        }
                    if (xmlNodePtr keys = First(c, "RotationKeyList"))
                        for (xmlNodePtr k : Elements(keys, "RotationKey")) {
                            const auto v = Numbers(Content(k));
                            if (v.size() >= 4)
                                channel.rotations.push_back(
                                    {std::atof(Attr(k, "time").c_str()), {v[0], v[1], v[2], v[3]}});
                        }
                }
    if (xmlNodePtr list = First(root, "CameraList"))
        for (xmlNodePtr c : Elements(list, "Camera"))
            for (xmlNodePtr p : Elements(c, "Float"))
                if (Attr(p, "name") == "hfov")
                    scene.cameras.push_back({Attr(c, "name"), Numbers(Content(p)).at(0)});
    if (xmlNodePtr list = First(root, "LightList"))
        for (xmlNodePtr l : Elements(list, "Light"))
            for (xmlNodePtr p : Elements(l, "Vector3"))
                if (Attr(p, "name") == "diffuse") {
                    // Fewer than three numbers make at() throw std::out_of_range.
                    const auto v = Numbers(Content(p));
                    scene.lights.push_back({Attr(l, "name"), {v.at(0), v.at(1), v.at(2)}});
                }
    xmlFreeDoc(doc);
    return true;
}

// Cameras' horizontal field of view (degrees) and lights' colours, from assimp's COLLADA output.
inline bool ReadCamerasAndLights(const fs::path& file, std::map<std::string, double>& fov,
                                 std::map<std::string, std::array<double, 3>>& colours) {
    // With no -f option, assimp picks the output format from the .dae extension.
    const fs::path dae = file.string() + ".dae";
    if (Run("assimp export '" + file.string() + "' '" + dae.string() + "'") != 0)
        return false;
    xmlDocPtr doc = xmlReadFile(dae.c_str(), nullptr, XML_PARSE_NONET);
    if (!doc)
        return false;
    // Depth-first walk with an explicit stack. The last child pushed is visited first, so where
    // two entries share a name, the one earlier in the document is written last and wins.
    std::vector<xmlNodePtr> stack{xmlDocGetRootElement(doc)};
    while (!stack.empty()) {
        xmlNodePtr n = stack.back();
        stack.pop_back();
        for (xmlNodePtr c = n->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                stack.push_back(c);
        const std::string tag = reinterpret_cast<const char*>(n->name);
        // COLLADA nests this as camera, optics, technique_common, perspective, xfov, so the
        // camera's name is four levels up.
        if (tag == "xfov" && n->parent && n->parent->parent && n->parent->parent->parent &&
            n->parent->parent->parent->parent)
            fov[Attr(n->parent->parent->parent->parent, "name")] = Numbers(Content(n)).at(0);
        // For a light the nesting is light, technique_common, light kind, color, so the name is
        // three levels up. Any other color element at sufficient depth is stored too, under "" if
        // that ancestor has no name, so look lights up by name rather than counting entries.
        if (tag == "color" && n->parent && n->parent->parent && n->parent->parent->parent) {
            const auto v = Numbers(Content(n));
            colours[Attr(n->parent->parent->parent, "name")] = {v.at(0), v.at(1), v.at(2)};
        }
    }
    xmlFreeDoc(doc);
    return true;
}

} // namespace assimptest
