#pragma once

#include "model/draw_command.h"

namespace korvex {

enum class TppOutlineNodeType {
    ntRoot,
    ntReport,
    ntSubReport,
    ntGroup,
    ntPage,
    ntNoOutline,
    ntOther
};
extern const TEnumNames kOutlineNodeTypeNames;

// A node of the report outline. Its children are further nodes.
class TppOutlineNode final : public TppRelative {
    KORVEX_PERSISTENT(TppOutlineNode)
public:
    TppOutlineNode* AddNode(std::unique_ptr<TppOutlineNode> node) {
        return static_cast<TppOutlineNode*>(AddChild(std::move(node)));
    }
    int NodeCount() const { return ChildCount(); }
    TppOutlineNode* Node(int index) const { return static_cast<TppOutlineNode*>(Child(index)); }
    // Same caption, page reference, node type and child count at every node.
    bool EqualTree(const TppOutlineNode& other) const;

    std::string FCaption;
    bool FExpanded = true;
    TppOutlineNodeType FNodeType = TppOutlineNodeType::ntOther;
    int32_t FPageReference = 0;
    bool FActive = true; // not stored

protected:
    TppRelative* AttachReadChild(std::unique_ptr<TppRelative> child) override;
};

// Carries the report's outline tree; at most one per page. Its one child is the root node.
class TppOutlineDrawCommand final : public TppDrawCommand {
    KORVEX_DRAW_COMMAND(TppOutlineDrawCommand)
public:
    void Assign(const TppDrawCommand& source) override;
    bool EqualTo(const TppDrawCommand& other) const override;
    std::unique_ptr<TppOutlineDrawCommand> CloneOutline() const;

    TppOutlineNode* RootNode() const;
    void SetRootNode(std::unique_ptr<TppOutlineNode> root);

    bool FCompleted = false;

protected:
    TppRelative* AttachReadChild(std::unique_ptr<TppRelative> child) override;
};

} // namespace korvex
