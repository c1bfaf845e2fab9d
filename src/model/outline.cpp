/*
 * Stores, streams and copies the report outline. Each TppOutlineNode is a TppRelative whose
 * children are further nodes, and a TppOutlineDrawCommand holds a single root node as its only
 * child. While a stream is read, AttachReadChild accepts only outline nodes, and the command keeps
 * only the last node read. Assign rebuilds the tree through CopyChildren, which drops inactive
 * nodes by lifting their children one level and skips repeated page nodes, so a copy can have
 * fewer nodes than its source. EqualTo compares the trees node by node in child order.
 */
#include "model/outline.h"

#include "platform/core/errors.h"

namespace korvex {

namespace {
// Listed in the order of TppOutlineNodeType's members.
constexpr std::string_view kNodeType[] = {"ntRoot", "ntReport",    "ntSubReport", "ntGroup",
                                          "ntPage", "ntNoOutline", "ntOther"};

// Appends copies of source's children to target, depth first. An inactive child is not copied; its
// own children are copied into target in its place, so an inactive group holding pages 3 and 4
// leaves both page nodes directly under target. FActive itself is not copied, so every copy is
// active.
void CopyChildren(const TppOutlineNode& source, TppOutlineNode& target) {
    for (int i = 0; i < source.NodeCount(); ++i) {
        const TppOutlineNode& child = *source.Node(i);
        if (!child.FActive) {
            CopyChildren(child, target); // an inactive node hands its children to the target
            continue;
        }
        // Only page nodes are de-duplicated, and only against target's direct children, which
        // include those added earlier in this loop or by a lifted inactive sibling; a skipped page
        // node loses its whole subtree.
        if (child.FNodeType == TppOutlineNodeType::ntPage) {
            bool duplicate = false;
            for (int k = 0; k < target.NodeCount(); ++k) {
                const TppOutlineNode& existing = *target.Node(k);
                if (existing.FNodeType == TppOutlineNodeType::ntPage &&
                    existing.FPageReference == child.FPageReference) {
                    duplicate = true;
                    break;
                }
            }
            if (duplicate)
                continue;
        }
        auto copy = std::make_unique<TppOutlineNode>();
        copy->FCaption = child.FCaption;
        copy->FPageReference = child.FPageReference;
        copy->FNodeType = child.FNodeType;
        copy->FExpanded = child.FExpanded;
        TppOutlineNode* added = target.AddNode(std::move(copy));
        // Recursing on the new copy puts the grandchildren under it rather than under target.
        CopyChildren(child, *added);
    }
}
} // namespace

const TEnumNames kOutlineNodeTypeNames{kNodeType};

const TClassInfo& TppOutlineNode::StaticClassInfo() {
    // FActive has no entry here, so it is never streamed and every node read back keeps its
    // default of active.
    static const TClassInfo info(
        "TppOutlineNode", &TppRelative::StaticClassInfo(),
        {StringProp<&TppOutlineNode::FCaption>("Caption", true),
         BoolProp<&TppOutlineNode::FExpanded>("Expanded", std::nullopt),
         EnumProp<&TppOutlineNode::FNodeType>("NodeType", kOutlineNodeTypeNames, std::nullopt),
         IntProp<&TppOutlineNode::FPageReference>("PageReference", std::nullopt)});
    return info;
}

// FExpanded and FActive are not compared, so two trees differing only in which nodes are expanded
// are equal; children are matched by position, not by caption.
bool TppOutlineNode::EqualTree(const TppOutlineNode& o) const {
    if (FCaption != o.FCaption || FPageReference != o.FPageReference || FNodeType != o.FNodeType ||
        NodeCount() != o.NodeCount())
        return false;
    for (int i = 0; i < NodeCount(); ++i)
        if (!Node(i)->EqualTree(*o.Node(i)))
            return false;
    return true;
}

// Any other class under a node raises EClassNotFound and ends the read.
TppRelative* TppOutlineNode::AttachReadChild(std::unique_ptr<TppRelative> child) {
    if (!dynamic_cast<TppOutlineNode*>(child.get()))
        throw EClassNotFound("Klasse " + std::string(child->ClassName()) + " nicht gefunden");
    return AddChild(std::move(child));
}

const TClassInfo& TppOutlineDrawCommand::StaticClassInfo() {
    static const TClassInfo info(
        "TppOutlineDrawCommand", &TppDrawCommand::StaticClassInfo(),
        {BoolProp<&TppOutlineDrawCommand::FCompleted>("Completed", std::nullopt)});
    return info;
}

TppOutlineNode* TppOutlineDrawCommand::RootNode() const {
    // Null both when there are no children and when the first child is not an outline node.
    return ChildCount() > 0 ? dynamic_cast<TppOutlineNode*>(Child(0)) : nullptr;
}

void TppOutlineDrawCommand::SetRootNode(std::unique_ptr<TppOutlineNode> root) {
    // The old tree is freed even when root is null, which leaves the command without a root.
    FreeChildren();
    if (root)
        AddChild(std::move(root));
}

TppRelative* TppOutlineDrawCommand::AttachReadChild(std::unique_ptr<TppRelative> child) {
    if (!dynamic_cast<TppOutlineNode*>(child.get()))
        throw EClassNotFound("Klasse " + std::string(child->ClassName()) + " nicht gefunden");
    // The node read under the command is its root node; a second one replaces the first.
    FreeChildren();
    return AddChild(std::move(child));
}

// The base part is copied from any draw command; the outline part only from another outline
// command.
void TppOutlineDrawCommand::Assign(const TppDrawCommand& source) {
    TppDrawCommand::Assign(source);
    const auto* s = dynamic_cast<const TppOutlineDrawCommand*>(&source);
    if (!s)
        return;
    FCompleted = s->FCompleted;
    // The existing tree is freed before the source root is checked, so a source whose root is
    // missing or not ntRoot leaves this command with no root at all.
    FreeChildren();
    const TppOutlineNode* sourceRoot = s->RootNode();
    if (!sourceRoot || sourceRoot->FNodeType != TppOutlineNodeType::ntRoot)
        return;
    auto root = std::make_unique<TppOutlineNode>();
    root->FCaption = sourceRoot->FCaption;
    root->FPageReference = sourceRoot->FPageReference;
    root->FNodeType = TppOutlineNodeType::ntRoot;
    CopyChildren(*sourceRoot, *root);
    AddChild(std::move(root));
}

bool TppOutlineDrawCommand::EqualTo(const TppDrawCommand& other) const {
    const auto* o = dynamic_cast<const TppOutlineDrawCommand*>(&other);
    // A command of another class is never equal.
    if (!o || !TppDrawCommand::EqualTo(other) || FCompleted != o->FCompleted)
        return false;
    const TppOutlineNode* a = RootNode();
    const TppOutlineNode* b = o->RootNode();
    // Two missing roots count as equal; one missing root makes the commands unequal.
    if (!a || !b)
        return a == b;
    return a->EqualTree(*b);
}

// Built through Assign, so the clone also lacks inactive nodes and repeated pages, and it can
// compare unequal to its source.
std::unique_ptr<TppOutlineDrawCommand> TppOutlineDrawCommand::CloneOutline() const {
    auto copy = std::make_unique<TppOutlineDrawCommand>();
    copy->Assign(*this);
    return copy;
}

} // namespace korvex
