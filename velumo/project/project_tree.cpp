/*
 * Fills a tree widget, and a flat thumbnail list where there is one, from the project's source and
 * computed images, and renews their captions. Nodes and list items carry their pair of image IDs
 * in two data roles, and they are found again by that pair, not by text. FillPrjTree clears both
 * widgets, makes the root and then runs the same step that serves a single added source image, so
 * the root has to exist before any image node. Without a project the tree is a lone root with the
 * unnamed text and a count of 0.
 */
#include "velumo/project/project_tree.h"

#include <QListWidget>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <filesystem>
#include <string>

#include "platform/fondix/std_ref.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumolib/project/image_records.h"
#include "velumolib/project/images.h"

namespace velumo {

using Fondix::StdRef;
using VelumoLib::IVelumoCmpImage;
using VelumoLib::IVelumoSrcImage;

namespace {

// Tree nodes and list items use the same two roles, which lets UpdatePrjTVItemCaptions match one
// against the other.
constexpr int kSrcIdRole = Qt::UserRole;
constexpr int kCmpIdRole = Qt::UserRole + 1;
constexpr char kClass[] = "TProjectForm";

void SetKey(QTreeWidgetItem* item, TPrjItemKey key) {
  item->setData(0, kSrcIdRole, QVariant::fromValue(key.src));
  item->setData(0, kCmpIdRole, QVariant::fromValue(key.cmp));
}

// The file's name without its folder.
template <class T>
QString ShortName(T* image) {
  char16_t name[VelumoLib::kFileNameChars] = {};
  uint32_t length = 0;
  if (image->GetFileName(name, &length) != 0) return {};
  // The reported length is capped at the buffer's size, so a larger one cannot make the string
  // read past it.
  const std::u16string full(name, std::min<size_t>(length, VelumoLib::kFileNameChars));
  return QString::fromStdU16String(std::filesystem::path(full).filename().u16string());
}

uint32_t CmpCount(IVelumoSrcImage* src) {
  uint32_t n = 0;
  src->GetComputedImageCount(&n);
  return n;
}

}  // namespace

// A null item gives the same key as the root, so a caller that must tell them apart checks the
// pointer first.
TPrjItemKey ItemKey(const QTreeWidgetItem* item) {
  if (!item) return {};
  return {item->data(0, kSrcIdRole).toUInt(), item->data(0, kCmpIdRole).toUInt()};
}

// Walks the tree depth first, so a source node is met before its computed images.
QTreeWidgetItem* FindTreeNodeByData(QTreeWidget* tree, TPrjItemKey key) {
  if (!tree) return nullptr;
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if (ItemKey(*it) == key) return *it;
  return nullptr;
}

// Each entry asks the catalogue when it is called and stores no text, so a caption takes the
// language in force when it is made.
TProjectTreeTexts TProjectTreeTexts::FromCatalogue() {
  return {[] { return GetMsg(msg::m4451); }, [] { return GetMsg(msg::m4452); },
          [](int pos, const QString& name, int count) {
            return FormatMsg(msg::m4453, pos, Text(name), count);
          }};
}

TProjectTree::TProjectTree(QTreeWidget* tree, QListWidget* thumbs, TProjectTreeTexts texts)
    : tree_(tree), thumbs_(thumbs), texts_(std::move(texts)) {}

void TProjectTree::FillPrjTree() {
  VelumoGuard(kClass, "FillPrjTree", [&] {
    uint32_t count = 0;
    if (project_) project_->GetSourceImageCount(&count);
    if (thumbs_) thumbs_->clear();
    tree_->setUpdatesEnabled(false);
    tree_->clear();
    auto* root = new QTreeWidgetItem(tree_);
    SetKey(root, {});
    // Nodes are appended in index order; UpdatePrjTVItemCaptions later numbers them by their place
    // under the root.
    for (uint32_t i = 0; i < count; ++i) UpdatePrjTV_SrcImageAdded(i);
    tree_->setUpdatesEnabled(true);
    UpdatePrjTVRoot();
  });
}

void TProjectTree::UpdatePrjTVRoot() {
  VelumoGuard(kClass, "UpdatePrjTVRoot", [&] {
    QTreeWidgetItem* root = tree_->topLevelItem(0);
    if (!root) return;
    QString name;
    uint32_t count = 0;
    if (project_) {
      name = ShortName(project_);
      project_->GetSourceImageCount(&count);
    }
    if (name.isEmpty()) name = texts_.unnamedProject();
    root->setText(
        0, name + QStringLiteral(": ") + QString::number(count) + u' ' + texts_.sourceImages());
    root->setExpanded(true);
  });
}

void TProjectTree::UpdatePrjTV_SrcImageAdded(uint32_t index) {
  VelumoGuard(kClass, "UpdatePrjTV_SrcImageAdded", [&] {
    QTreeWidgetItem* root = tree_->topLevelItem(0);
    IVelumoSrcImage* raw = nullptr;
    if (!root || !project_ || project_->GetSourceImage(index, &raw) != 0 || !raw) return;
    auto src = StdRef<IVelumoSrcImage>::Adopt(raw);
    uint32_t id = kNoImageId;
    project_->GetSourceImageID(index, &id);
    const uint32_t cmpCount = CmpCount(src.get());
    const QString caption =
        texts_.srcCaption(static_cast<int>(index) + 1, ShortName(src.get()), int(cmpCount));
    auto* node = new QTreeWidgetItem(root, {caption});
    SetKey(node, {id, kNoImageId});
    AddThumbItem(caption, {id, kNoImageId});
    // The node must already hang under the root with its key set, because AddCmpNode finds its
    // parent by the source ID.
    for (uint32_t k = 0; k < cmpCount; ++k) AddCmpNode(id, k);
  });
}

// Adds only the node; the count in the source's caption is renewed by UpdatePrjTVItemCaptions.
void TProjectTree::UpdatePrjTV_CmpImageAdded(uint32_t sourceId, uint32_t index) {
  VelumoGuard(kClass, "UpdatePrjTV_CmpImageAdded", [&] { AddCmpNode(sourceId, index); });
}

void TProjectTree::AddCmpNode(uint32_t sourceId, uint32_t index) {
  QTreeWidgetItem* parent = GetSrcImageNode(sourceId);
  IVelumoSrcImage* rawSrc = nullptr;
  if (!project_ || project_->GetSourceImageByID(sourceId, &rawSrc) != 0 || !rawSrc) return;
  auto src = StdRef<IVelumoSrcImage>::Adopt(rawSrc);
  uint32_t cmpId = kNoImageId;
  IVelumoCmpImage* rawCmp = nullptr;
  // The index serves for the lookup and the caption's number; the node keeps the ID, which is what
  // later searches compare.
  if (src->GetComputedImageID(index, &cmpId) != 0 ||
      src->GetComputedImageByID(cmpId, &rawCmp) != 0 || !rawCmp || !parent)
    return;
  auto cmp = StdRef<IVelumoCmpImage>::Adopt(rawCmp);
  const QString caption = QString::number(index + 1) + QStringLiteral(": ") + ShortName(cmp.get());
  auto* node = new QTreeWidgetItem(parent, {caption});
  SetKey(node, {sourceId, cmpId});
  AddThumbItem(caption, {sourceId, cmpId});
  // The image added last becomes the current one, so a full fill ends with the last computed image
  // selected and its source expanded.
  tree_->setCurrentItem(node);
  parent->setExpanded(true);
}

void TProjectTree::AddThumbItem(const QString& caption, TPrjItemKey key) {
  if (!thumbs_) return;
  auto* item = new QListWidgetItem(caption, thumbs_);
  item->setData(kSrcIdRole, QVariant::fromValue(key.src));
  item->setData(kCmpIdRole, QVariant::fromValue(key.cmp));
}

void TProjectTree::UpdatePrjTVItemCaptions() {
  VelumoGuard(kClass, "UpdatePrjTVItemCaptions", [&] {
    QTreeWidgetItem* root = tree_->topLevelItem(0);
    if (!root || !project_) return;
    for (int i = 0; i < root->childCount(); ++i) {
      QTreeWidgetItem* node = root->child(i);
      IVelumoSrcImage* raw = nullptr;
      const uint32_t id = ItemKey(node).src;
      if (id == kNoImageId || project_->GetSourceImageByID(id, &raw) != 0 || !raw) continue;
      auto src = StdRef<IVelumoSrcImage>::Adopt(raw);
      // The number comes from the node's place, not from the project: once the second of three
      // nodes is gone, the former third reads 2.
      node->setText(0, texts_.srcCaption(i + 1, ShortName(src.get()), int(CmpCount(src.get()))));
    }
    // The thumbnails show the nodes' captions.
    if (!thumbs_) return;
    for (int i = 0; i < thumbs_->count(); ++i) {
      QListWidgetItem* item = thumbs_->item(i);
      const TPrjItemKey key{item->data(kSrcIdRole).toUInt(), item->data(kCmpIdRole).toUInt()};
      // Runs after the nodes have their new captions, since it copies them; an item without a
      // matching node keeps its text.
      if (const QTreeWidgetItem* node = FindTreeNodeByData(tree_, key))
        item->setText(node->text(0));
    }
  });
}

// Looks only at the root's direct children. The node belongs to the tree, so the pointer must not
// be kept across FillPrjTree, which clears it.
QTreeWidgetItem* TProjectTree::GetSrcImageNode(uint32_t sourceId) const {
  QTreeWidgetItem* root = tree_->topLevelItem(0);
  if (!root) return nullptr;
  for (int i = 0; i < root->childCount(); ++i)
    if (ItemKey(root->child(i)) == TPrjItemKey{sourceId, kNoImageId}) return root->child(i);
  return nullptr;
}

}  // namespace velumo
