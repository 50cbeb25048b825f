/*
 * Shows a scene's objects as a tree and turns selecting, renaming, deleting and dragging in it
 * into document operations. Rebuild discards the whole tree and makes it again from the root,
 * filling the map from object to item that later lookups use; each item in turn carries its
 * object. Two flags keep tree and document from answering each other: m_rebuilding mutes selection
 * and collapse events the bar itself causes, and m_selecting holds off rebuilds while the document
 * is told of a selection. A drag runs from OnBeginDrag through OnMouseMove to OnLeftUp or
 * OnCaptureLost, with m_dropTarget carrying the target between them.
 */
#include "app/CHierarchyToolbar.h"

#include "app/CAppDoc.h"
#include "app/CommandIds.h"
#include "foundation/UndoManager.h"
#include "geometry/CCompositeObject.h"
#include "geometry/CConeObject.h"
#include "pages/KTControlDrawing.h"
#include "platform/MessageBox.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSceneObject.h"
#include "scene/CTransform.h"
#include "scene/KTCloneObject.h"

#include <wx/generic/dragimgg.h>
#include <wx/imaglist.h>
#include <wx/treectrl.h>

#include <cstring>
#include <functional>

wxDEFINE_EVENT(EVT_REBUILD_HIERARCHY, wxCommandEvent);

namespace {

// A name's position is its image index, and kKinds and GetImageIndex hold such positions as plain
// numbers. A name added anywhere but at the end shifts them.
const char* const kImageNames[CHierarchyToolbar::kImageCount] = {
    "CONE", "CUBE", "CYLINDER", "EXTRUSION", "LATHE", "PLANE", "POLYHEDRON", "PYRAMID", "SPHERE", "TEXT",
    "TORUS", "MESH", "BOOLEAN", "GROUP", "SCENE", "FREECAMERA", "FREEPOINTLIGHT", "FREESPOTLIGHT",
    "TARGETCAMERA", "TARGETPOINTLIGHT", "TARGETSPOTLIGHT", "COMPOSITECONE", "COMPOSITECUBE",
    "COMPOSITECYLINDER", "COMPOSITEEXTRUSION", "COMPOSITELATHE", "COMPOSITEPLANE", "COMPOSITEPOLYHEDRON",
    "COMPOSITEPYRAMID", "COMPOSITESPHERE", "COMPOSITETEXT", "COMPOSITETORUS", "COMPOSITEMESH",
    "COMPOSITEBOOLEAN", "CLONECONE", "CLONECUBE", "CLONECYLINDER", "CLONEEXTRUSION", "CLONELATHE",
    "CLONEPLANE", "CLONEPOLYHEDRON", "CLONEPYRAMID", "CLONESPHERE", "CLONETEXT", "CLONETORUS", "CLONEMESH",
    "CLONEBOOLEAN", "CLONEGROUP", "CLONEFREECAMERA", "CLONEFREEPOINTLIGHT", "CLONEFREESPOTLIGHT",
    "CLONETARGETCAMERA", "CLONETARGETPOINTLIGHT", "CLONETARGETSPOTLIGHT"};

// Plain and clone image of each kind, by exact class name.
struct Kind {
    const char* name;
    int plain;
    int clone;
};
// Cones, cameras and lights are absent because their picture depends on the object's state;
// GetImageIndex handles them itself. A scene has no clone picture and uses 14 for both.
constexpr Kind kKinds[] = {
    {"CCubeObject", 1, 35},         {"CBezierObject", 3, 37},     {"CBezierLatheObject", 4, 38},
    {"CPlaneObject", 5, 39},        {"CPolyhedronObject", 6, 40}, {"CPyramidObject", 7, 41},
    {"CGeoSphereObject", 8, 42},    {"CSphereObject", 8, 42},     {"CStringObject", 9, 43},
    {"CCharacterObject", 9, 43},    {"CTorusObject", 10, 44},     {"CMeshObject", 11, 45},
    {"CBooleanObject", 12, 46},     {"C3DObject", 13, 47},        {"CSceneObject", 14, 14},
};
constexpr int kGeometricKinds = 13;
// The first 13 images have a composite twin 21 places on: CUBE is 1, COMPOSITECUBE is 22.
constexpr int kCompositeOffset = 21;

bool IsClass(const C3DObject* object, const char* name) {
    const KTRuntimeClass* cls = object->GetRuntimeClass();
    return cls != nullptr && cls->m_className != nullptr && std::strcmp(cls->m_className, name) == 0;
}

// The object an item stands for.
class ItemObject : public wxTreeItemData {
public:
    // The tree deletes this data along with its item; the object is only pointed at and stays.
    explicit ItemObject(C3DObject* object) : object(object) {}
    C3DObject* object;
};

wxString ItemText(const C3DObject* object) {
    return wxString::FromUTF8(object->GetName().GetString()).Left(CHierarchyToolbar::kMaxTextLength);
}

KTString LoadText(unsigned id) {
    KTString text;
    text.LoadString(id);
    return text;
}

// The source at the end of a chain of clones; the object itself when it is no clone.
const C3DObject* Resolved(const C3DObject* object) {
    if (auto* clone = dynamic_cast<const KTCloneObject*>(object))
        return clone->GetSource(true);
    return object;
}

// Whether the object or one of its descendants is a clone whose direct source is source.
bool HoldsCloneOf(const C3DObject* object, const C3DObject* source) {
    if (auto* clone = dynamic_cast<const KTCloneObject*>(object); clone != nullptr && clone->GetSource(false) == source)
        return true;
    if (C3DObjectList* children = object->GetChildren())
        for (KTPosition pos = children->GetHeadPosition(); pos != nullptr;)
            if (HoldsCloneOf(static_cast<C3DObject*>(children->GetNext(pos)), source))
                return true;
    return false;
}

} // namespace

CHierarchyToolbar::CHierarchyToolbar() {
    LoadImages();
}

CHierarchyToolbar::~CHierarchyToolbar() {
    if (m_tree != nullptr && m_tree->HasCapture())
        m_tree->ReleaseMouse();
    delete m_dragImage;
    m_dragImage = nullptr;
    // SetImageList gives the tree no ownership, and as a child window the tree outlives this
    // destructor's body, so it must forget the list before the list is deleted.
    if (m_tree != nullptr)
        m_tree->SetImageList(nullptr);
    delete m_images;
}

void CHierarchyToolbar::LoadImages() {
    m_images = new wxImageList(16, 16, true, 14);
    for (const char* name : kImageNames) {
        wxImage image = LoadNamedImageResource((std::string("HIERARCHY") + name).c_str(), "BITMAP");
        // A missing picture is replaced by a plain one instead of being skipped, since a gap would
        // shift the index of each later image.
        if (!image.IsOk())
            image = wxImage(16, 16);
        if (image.GetWidth() != 16 || image.GetHeight() != 16)
            image.Rescale(16, 16);
        // White is transparent.
        image.SetMaskColour(255, 255, 255);
        m_images->Add(wxBitmap(image));
    }
}

bool CHierarchyToolbar::Create(wxWindow* parent, long style, int id) {
    SetMinimumSize(0, 0);
    if (!CAppControlBar::Create(parent, wxRect(0, 0, 100, 100), style, id))
        return false;
    m_tree = new wxTreeCtrl(this, kTreeId, wxPoint(kTreeInset, kTreeInset), wxSize(90, 90),
                            wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_EDIT_LABELS | wxTR_SINGLE | wxBORDER_SUNKEN);
    m_tree->SetImageList(m_images);
    m_insertMark = new wxWindow(this, wxID_ANY, wxDefaultPosition, wxSize(0, 2));
    m_insertMark->SetBackgroundColour(*wxBLACK);
    m_insertMark->Hide();
    m_treeCreated = true;
    Bind(wxEVT_SIZE, &CHierarchyToolbar::OnSize, this);
    Bind(EVT_REBUILD_HIERARCHY, &CHierarchyToolbar::OnRebuildMessage, this);
    m_tree->Bind(wxEVT_TREE_SEL_CHANGED, &CHierarchyToolbar::OnSelChanged, this);
    m_tree->Bind(wxEVT_TREE_ITEM_EXPANDED, &CHierarchyToolbar::OnItemExpanded, this);
    m_tree->Bind(wxEVT_TREE_ITEM_COLLAPSED, &CHierarchyToolbar::OnItemCollapsed, this);
    m_tree->Bind(wxEVT_TREE_ITEM_ACTIVATED, &CHierarchyToolbar::OnItemActivated, this);
    m_tree->Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, &CHierarchyToolbar::OnBeginLabelEdit, this);
    m_tree->Bind(wxEVT_TREE_END_LABEL_EDIT, &CHierarchyToolbar::OnEndLabelEdit, this);
    m_tree->Bind(wxEVT_TREE_KEY_DOWN, &CHierarchyToolbar::OnKeyDown, this);
    m_tree->Bind(wxEVT_TREE_BEGIN_DRAG, &CHierarchyToolbar::OnBeginDrag, this);
    // A drag keeps the mouse on the tree (the drag image captures it there): its events come from the tree.
    m_tree->Bind(wxEVT_MOTION, &CHierarchyToolbar::OnMouseMove, this);
    m_tree->Bind(wxEVT_LEFT_UP, &CHierarchyToolbar::OnLeftUp, this);
    m_tree->Bind(wxEVT_MOUSE_CAPTURE_LOST, &CHierarchyToolbar::OnCaptureLost, this);
    Layout(GetClientSize());
    Rebuild();
    return true;
}

void CHierarchyToolbar::Layout(const wxSize& size) {
    if (m_treeCreated)
        m_tree->SetSize(kTreeInset, kTreeInset, std::max(0, size.x - 2 * kTreeInset),
                        std::max(0, size.y - 2 * kTreeInset));
}

void CHierarchyToolbar::OnSize(wxSizeEvent& event) {
    event.Skip();
    Layout(event.GetSize());
}

// ---------------------------------------------------------------------------------------------
// Root, rebuilding, selection

int CHierarchyToolbar::SetRoot(CAppDoc* document, C3DObject* root) {
    m_document = document;
    m_root = root != nullptr ? root : (document != nullptr ? document->GetScene() : nullptr);
    RequestRebuild();
    return 1;
}

int CHierarchyToolbar::RequestRebuild() {
    // A request made while the document handles a selection from this bar is dropped, not queued.
    // SelectMoved rebuilds afterwards by itself, and OnSelChanged does so when the parent changed
    // or the boolean pick flag was set.
    if (!m_selecting)
        Rebuild();
    return 1;
}

void CHierarchyToolbar::OnRebuildMessage(wxCommandEvent&) {
    RequestRebuild();
}

wxTreeItemId CHierarchyToolbar::GetItem(const C3DObject* object) const {
    const auto found = m_items.find(object);
    return found != m_items.end() ? found->second : wxTreeItemId();
}

C3DObject* CHierarchyToolbar::GetItemObject(const wxTreeItemId& item) const {
    if (!item.IsOk() || m_tree == nullptr)
        return nullptr;
    auto* data = dynamic_cast<ItemObject*>(m_tree->GetItemData(item));
    return data != nullptr ? data->object : nullptr;
}

// Empties the tree and builds it again from m_root. Returns 0 without doing anything while a
// selection is being passed to the document, otherwise 1, even if there is no root to show.
int CHierarchyToolbar::Rebuild() {
    if (m_selecting)
        return 0;
    // Deleting and selecting items can raise tree events; with this flag set OnSelChanged and
    // OnItemCollapsed ignore them, so neither the document's selection nor the saved expansion is
    // changed.
    m_rebuilding = true;
    if (m_tree != nullptr)
        m_tree->DeleteAllItems();
    m_highlighted = wxTreeItemId();
    m_insertMarkItem = wxTreeItemId();
    m_items.clear();
    m_nextSerial = 1;
    m_selected = nullptr;
    if (m_root != nullptr && m_tree != nullptr) {
        C3DObject* selected = m_root->IsSelected() ? m_root : nullptr;
        const wxTreeItemId rootItem = m_tree->AddRoot(ItemText(m_root), GetImageIndex(m_root),
                                                      GetImageIndex(m_root), new ItemObject(m_root));
        m_items[m_root] = rootItem;
        m_root->SetTreeItem(m_nextSerial++);
        InsertChildren(m_root, rootItem, selected);
        // Expanded only after the children are in, since an item without children has nothing to
        // open.
        if (m_root->GetTreeState() & kStateExpanded)
            m_tree->Expand(rootItem);
        m_selected = selected;
        if (selected != nullptr)
            m_tree->SelectItem(GetItem(selected));
    }
    m_rebuilding = false;
    return 1;
}

// Adds one object and, through InsertChildren, all that is below it. Serial numbers are given on
// the way down, so they follow the tree order: the root is 1, its first entry 2, that entry's
// first child 3.
wxTreeItemId CHierarchyToolbar::InsertItem(C3DObject* object, const wxTreeItemId& parentItem,
                                           C3DObject*& selected) {
    const int image = GetImageIndex(object);
    const wxTreeItemId item = m_tree->AppendItem(parentItem, ItemText(object), image, image, new ItemObject(object));
    m_items[object] = item;
    object->SetTreeItem(m_nextSerial++);
    const C3DObject* parent = object->GetParent();
    // Picks the top of a selected branch: if a group and its child are both selected, the child is
    // passed over and the group stays. Of several separate branches the last one in tree order
    // wins.
    if (object->IsSelected() && (parent == nullptr || !parent->IsSelected()))
        selected = object;
    InsertChildren(object, item, selected);
    if (object->GetTreeState() & kStateExpanded)
        m_tree->Expand(item);
    return item;
}

// A clone of a composite shows the members of its source but its own children. The same member can
// therefore appear under several items, and m_items then leads to the one inserted last.
void CHierarchyToolbar::InsertChildren(C3DObject* parent, const wxTreeItemId& parentItem, C3DObject*& selected) {
    // Composite members come first, then the children.
    if (auto* composite = dynamic_cast<const CCompositeObject*>(Resolved(parent)))
        if (C3DObjectList* members = composite->GetMembers())
            for (KTPosition pos = members->GetHeadPosition(); pos != nullptr;)
                InsertItem(static_cast<C3DObject*>(members->GetNext(pos)), parentItem, selected);
    if (C3DObjectList* children = parent->GetChildren())
        for (KTPosition pos = children->GetHeadPosition(); pos != nullptr;)
            InsertItem(static_cast<C3DObject*>(children->GetNext(pos)), parentItem, selected);
}

// Brings the tree in line with a selection made elsewhere. Null selects the root; an object that
// is not selected or not in the tree changes nothing.
int CHierarchyToolbar::SyncSelection(C3DObject* object) {
    if (m_root == nullptr || m_selecting || m_tree == nullptr)
        return 1;
    wxTreeItemId item;
    if (object == nullptr)
        item = GetItem(m_root);
    else if (object->IsSelected())
        item = GetItem(object);
    if (item.IsOk()) {
        m_rebuilding = true;
        m_tree->SelectItem(item);
        m_tree->EnsureVisible(item);
        m_rebuilding = false;
        m_selected = GetItemObject(item);
    }
    return 1;
}

// Takes the kind from the source at the end of the clone chain, then chooses the clone or the
// plain picture. An object of an unlisted class falls back to 13, the group picture.
int CHierarchyToolbar::GetImageIndex(const C3DObject* object) {
    if (object == nullptr)
        return 13;
    const bool clone = object->IsClone() != 0;
    const C3DObject* kind = Resolved(object);
    if (kind == nullptr)
        return clone ? 47 : 13;
    int plain = 13, cloned = 13;
    if (IsClass(kind, "CConeObject")) {
        const bool cylinder = static_cast<const CConeObject*>(kind)->IsCylinder();
        plain = cylinder ? 2 : 0;
        cloned = cylinder ? 36 : 34;
    } else if (IsClass(kind, "CCameraObject") || IsClass(kind, "CLightObject") ||
               IsClass(kind, "CSpotLightObject")) {
        const int column = IsClass(kind, "CCameraObject") ? 0 : IsClass(kind, "CLightObject") ? 1 : 2;
        // Free and target pictures lie three apart, in the order camera, light, spot light: a spot
        // light in path mode gives 18 + 2 = 20, its clone 51 + 2 = 53.
        const bool target = kind->GetTransform() != nullptr && kind->GetTransform()->IsPathMode();
        plain = (target ? 18 : 15) + column;
        cloned = (target ? 51 : 48) + column;
    } else {
        for (const Kind& k : kKinds)
            if (IsClass(kind, k.name)) {
                plain = k.plain;
                cloned = k.clone;
                break;
            }
    }
    const int index = clone ? cloned : plain;
    // A member of a composite shows the composite image of its geometric kind; other members keep theirs.
    if (!clone && index < kGeometricKinds && object->IsCompositeMember())
        return index + kCompositeOffset;
    return index;
}

// First rules out null arguments, then drops onto a clone when the dragged branch holds, at any
// depth, another clone of the same direct source. The document decides the rest.
bool CHierarchyToolbar::CanDropOn(C3DObject* dragged, C3DObject* target) const {
    if (target == nullptr || dragged == nullptr || m_document == nullptr)
        return false;
    if (auto* clone = dynamic_cast<KTCloneObject*>(target))
        if (HoldsCloneOf(dragged, clone->GetSource(false)))
            return false;
    return m_document->CanLinkObjects(dragged, target);
}

void CHierarchyToolbar::OnChange(KTChangeObject* sender, int changeCode, void*) {
    if (changeCode != 2501)
        return;
    if (auto* object = dynamic_cast<C3DObject*>(sender))
        if (const wxTreeItemId item = GetItem(object); item.IsOk())
            m_tree->SetItemText(item, ItemText(object));
}

void CHierarchyToolbar::OnSelChanged(wxTreeEvent& event) {
    if (m_rebuilding)
        return;
    m_selected = GetItemObject(event.GetItem());
    if (m_selected == nullptr || m_document == nullptr)
        return;
    C3DObject* parent = m_selected->GetParent();
    // Parent and flag are read before SelectObject, because that call may move the object or clear
    // the flag. The rebuild they lead to has to wait until m_selecting is off again.
    const bool flagged = (m_document->GetFlags() & CAppDoc::kFlagBooleanPick) != 0;
    m_selecting = true;
    m_document->SelectObject(m_selected, 1, 0);
    m_selecting = false;
    if (m_selected->GetParent() != parent || flagged)
        Rebuild();
}

void CHierarchyToolbar::OnItemExpanded(wxTreeEvent& event) {
    if (C3DObject* object = GetItemObject(event.GetItem()))
        object->SetTreeState(object->GetTreeState() | kStateExpanded);
}

void CHierarchyToolbar::OnItemCollapsed(wxTreeEvent& event) {
    // Items removed during a rebuild must not lose their expanded bit, which the rebuild is about
    // to read.
    if (m_rebuilding)
        return;
    if (C3DObject* object = GetItemObject(event.GetItem()))
        object->SetTreeState(object->GetTreeState() & ~kStateExpanded);
}

// ---------------------------------------------------------------------------------------------
// Renaming, deleting

void CHierarchyToolbar::OnItemActivated(wxTreeEvent&) {
    // A double click renames rather than expands.
    if (m_selected == nullptr)
        return;
    const wxTreeItemId item = GetItem(m_selected);
    // The edit waits until the activation event is over, so the tree has finished with the double
    // click before the edit field opens.
    if (item.IsOk())
        CallAfter([this, item] {
            if (m_tree != nullptr && item.IsOk())
                m_tree->EditLabel(item);
        });
}

void CHierarchyToolbar::OnBeginLabelEdit(wxTreeEvent&) {
    m_labelEditing = true;
}

// Applies a typed name. Cancelled, empty or unchanged input ends quietly; a name that is too long
// or already used in the scene is refused with a message, and the item keeps its old text.
void CHierarchyToolbar::OnEndLabelEdit(wxTreeEvent& event) {
    m_labelEditing = false;
    C3DObject* object = GetItemObject(event.GetItem());
    const KTString text(event.GetLabel().utf8_str().data());
    // The tree's own change of the label is refused in each case: the text is set at the end, once
    // the object has taken the name.
    event.Veto();
    if (event.IsEditCancelled() || object == nullptr || m_document == nullptr || text.IsEmpty() ||
        text == object->GetName())
        return;
    // The bar's text buffer holds 255 characters: a longer name is refused aloud.
    if (event.GetLabel().length() > size_t(kMaxTextLength)) {
        platform::ShowMessageBox(LoadText(kNameTooLongId).GetString(), LoadText(0xE000).GetString(),
                                 platform::kMessageOk | platform::kMessageIconInformation);
        return;
    }
    CSceneObject* scene = m_document->GetScene();
    if (scene == nullptr || !scene->IsNameAvailable(text.GetString())) {
        platform::ShowMessageBox(LoadText(kNameInUseId).GetString(), LoadText(0xE000).GetString(),
                                 platform::kMessageOk | platform::kMessageIconInformation);
        return;
    }
    BeginUndoStepById(kRenameStepId, this);
    object->SetName(text);
    object->SetDescription(text);
    UndoManager::EndStep();
    m_tree->SetItemText(event.GetItem(), ItemText(object));
}

// Acts on the Delete key alone and leaves other keys to the tree. The root cannot be deleted here;
// for another object the clear command goes to the document, which does the deleting.
void CHierarchyToolbar::OnKeyDown(wxTreeEvent& event) {
    if (m_rebuilding || m_document == nullptr || event.GetKeyCode() != WXK_DELETE) {
        event.Skip();
        return;
    }
    if (m_selected == nullptr || m_selected == m_root)
        return;
    wxCommandEvent command(wxEVT_MENU, cmd::kEditClear);
    m_document->ProcessEvent(command);
}

// ---------------------------------------------------------------------------------------------
// Dragging

void CHierarchyToolbar::OnBeginDrag(wxTreeEvent& event) {
    m_dropTarget = nullptr;
    m_dragged = nullptr;
    m_dragItem = event.GetItem();
    if (!m_dragItem.IsOk())
        return;
    ShowInsertMark(wxTreeItemId());
    m_dragged = GetItemObject(m_dragItem);
    m_dragging = true;
    delete m_dragImage;
    m_dragImage = new wxGenericDragImage(*m_tree, m_dragItem);
    const wxPoint at = event.GetPoint();
    // The image takes the mouse for the tree; without an image the tree takes it itself.
    if (m_dragImage->BeginDrag(wxPoint(16, 8), m_tree)) {
        m_dragImage->Move(at);
        m_dragImage->Show();
    }
    if (!m_tree->HasCapture())
        m_tree->CaptureMouse();
}

void CHierarchyToolbar::ShowInsertMark(const wxTreeItemId& item) {
    m_insertMarkItem = item;
    wxRect rect;
    if (item.IsOk() && m_tree->GetBoundingRect(item, rect, true)) {
        // The item's rectangle is relative to the tree but the mark is a child of the bar, so the
        // tree's position is added. An item out of view has no rectangle, and the mark is hidden.
        const wxPoint origin = m_tree->GetPosition();
        m_insertMark->SetSize(origin.x + rect.x, origin.y + rect.GetBottom(), std::max(rect.width, 24), 2);
        m_insertMark->Show();
        m_insertMark->Raise();
    } else {
        m_insertMark->Hide();
    }
}

void CHierarchyToolbar::SetDragCursor(DragCursor cursor) {
    m_cursor = cursor;
    const wxCursor shown = cursor == DragCursor::kNoDrop          ? LoadCursorResource(kNoDropCursorId)
                           : cursor == DragCursor::kCompositeDrop ? LoadCursorResource(kCompositeDropCursorId)
                                                                  : wxCursor(wxCURSOR_ARROW);
    SetCursor(shown);
    m_tree->SetCursor(shown);
}

// Works out the drop target afresh on each move and leaves it in m_dropTarget for OnLeftUp. With
// Shift the object moves among its siblings, shown by the insertion mark; without it the object
// gets a new parent, shown by the highlight and the cursor.
void CHierarchyToolbar::OnMouseMove(wxMouseEvent& event) {
    if (!m_dragging) {
        event.Skip();
        return;
    }
    const wxPoint at = event.GetPosition();
    m_dropItem = wxTreeItemId();
    m_dropTarget = nullptr;
    // The image is hidden while highlight and mark change, as drawing beneath it could leave
    // traces on the tree.
    if (m_dragImage != nullptr)
        m_dragImage->Hide();
    int flags = 0;
    wxTreeItemId hit = m_tree->HitTest(at, flags);
    if ((flags & (wxTREE_HITTEST_ONITEM | wxTREE_HITTEST_ONITEMRIGHT | wxTREE_HITTEST_ONITEMINDENT)) == 0)
        hit = wxTreeItemId();
    C3DObject* parent = m_dragged != nullptr ? m_dragged->GetParent() : nullptr;
    if (event.ShiftDown()) {
        // Among the siblings.
        Highlight(wxTreeItemId());
        wxTreeItemId mark;
        if (parent != nullptr && !m_dragged->IsCompositeMember() && hit.IsOk()) {
            C3DObject* target = GetItemObject(hit);
            // A place among the siblings is given by another child of the same parent or by the
            // parent itself; the members of a composite are not reordered.
            if (target != nullptr && target != m_dragged && (target->GetParent() == parent || target == parent)) {
                m_dropItem = hit;
                mark = hit;
                m_dropTarget = target;
            }
        }
        ShowInsertMark(mark);
    } else {
        ShowInsertMark(wxTreeItemId());
        DragCursor cursor = DragCursor::kNoDrop;
        if (parent != nullptr && hit.IsOk()) {
            C3DObject* target = GetItemObject(hit);
            const bool sameComposite = target != nullptr && target->IsCompositeMember() &&
                                       m_dragged->IsCompositeMember() && target->GetParent() == parent;
            if (target != parent && !sameComposite) {
                Highlight(hit);
                m_dropItem = hit;
                m_dropTarget = target;
                // An object cannot go under itself or its own descendants, which would close a
                // loop. The item stays highlighted, but the null target and the no-drop cursor
                // mark it as refused.
                if (target == nullptr || target == m_dragged || target->IsSelfOrDescendantOf(m_dragged) ||
                    !CanDropOn(m_dragged, target))
                    m_dropTarget = nullptr;
                else
                    cursor = m_dragged->IsCompositeMember() ? DragCursor::kCompositeDrop : DragCursor::kArrow;
            }
        } else if (!hit.IsOk()) {
            // Above or below the tree: the next visible item comes into view.
            const wxTreeItemId highlighted = m_highlighted;
            const int height = m_tree->GetClientSize().y;
            wxTreeItemId next;
            if (highlighted.IsOk() && at.y < 0)
                next = m_tree->GetPrevVisible(highlighted);
            else if (highlighted.IsOk() && at.y >= height)
                next = m_tree->GetNextVisible(highlighted);
            // The highlight moves along, so each further mouse move outside the tree steps one
            // more item from there.
            if (next.IsOk()) {
                m_tree->EnsureVisible(next);
                Highlight(next);
            }
        }
        SetDragCursor(cursor);
    }
    if (m_dragImage != nullptr) {
        m_dragImage->Move(at);
        m_dragImage->Show();
    }
}

// Takes down the drag's display only. m_dragging and m_dropTarget are left to the caller, since
// OnLeftUp still needs the target.
void CHierarchyToolbar::EndDrag() {
    if (m_dragImage != nullptr) {
        m_dragImage->Hide();
        m_dragImage->EndDrag();
        delete m_dragImage;
        m_dragImage = nullptr;
    }
    Highlight(wxTreeItemId());
    ShowInsertMark(wxTreeItemId());
}

void CHierarchyToolbar::Highlight(const wxTreeItemId& item) {
    if (m_highlighted.IsOk() && m_highlighted != item)
        m_tree->SetItemDropHighlight(m_highlighted, false);
    m_highlighted = item;
    if (item.IsOk())
        m_tree->SetItemDropHighlight(item, true);
}

void CHierarchyToolbar::OnLeftUp(wxMouseEvent& event) {
    if (!m_dragging) {
        event.Skip();
        return;
    }
    if (m_dragImage != nullptr) {
        // Comes before the drop, because a drop rebuilds the tree and the highlighted item's id
        // would then be gone.
        EndDrag();
        C3DObject* dragged = m_dragged;
        if (event.ShiftDown()) {
            if (m_dropTarget != nullptr && dragged != nullptr) {
                BeginUndoStepById(kMoveStepId, this);
                dragged->MoveAfterSibling(m_dropTarget);
                UndoManager::EndStep();
                if (m_root != nullptr)
                    m_root->UpdateBounds();
                SelectMoved(dragged);
            }
        } else if (CanDropOn(dragged, m_dropTarget) && m_root != nullptr && m_document != nullptr) {
            // CanDropOn has been asked again on release, which also covers a null target: that
            // case ends in the beep.
            BeginUndoStepById(kReparentStepId, this);
            dragged->ReparentKeepingAnimation(m_dropTarget, nullptr, false, true);
            UndoManager::EndStep();
            // Set before SelectMoved rebuilds the tree, so that the new parent opens and shows the
            // moved object.
            m_dropTarget->SetTreeState(m_dropTarget->GetTreeState() | kStateExpanded);
            m_root->UpdateBounds();
            SelectMoved(dragged);
        } else {
            platform::Beep();
        }
    }
    if (m_tree->HasCapture())
        m_tree->ReleaseMouse();
    m_dragging = false;
    m_dropTarget = nullptr;
    SetDragCursor(DragCursor::kArrow);
}

// Losing the mouse cancels the drag without a drop. wxWidgets expects a window that captures the
// mouse to handle this event.
void CHierarchyToolbar::OnCaptureLost(wxMouseCaptureLostEvent&) {
    if (m_dragging)
        EndDrag();
    m_dragging = false;
    m_dropTarget = nullptr;
}

// Selects the moved object through the document, then shows it in its new place. Rebuild must
// follow the reset of m_selecting, as it returns at once while that is set.
void CHierarchyToolbar::SelectMoved(C3DObject* moved) {
    if (m_document == nullptr)
        return;
    m_selecting = true;
    m_document->SelectObject(moved, 0, 1);
    m_selecting = false;
    Rebuild();
    m_document->SetModified(true, true);
    m_document->SetFlagBits(CAppDoc::kFlagLayoutChanged);
}
