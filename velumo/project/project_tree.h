#pragma once
// The project as a three-level tree: the root, one node per source image,
// one node per computed image under its source. Every node keeps both image
// IDs whole, so IDs above 16 bits still name the right image.
#include <QString>
#include <cstdint>
#include <functional>

#include "velumo/foundation/image_ids.h"
#include "velumolib/project/project.h"

class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace velumo {

// Root: both kNoImageId; source node: cmp kNoImageId.
struct TPrjItemKey {
  uint32_t src = kNoImageId;
  uint32_t cmp = kNoImageId;
  bool operator==(const TPrjItemKey&) const = default;
};

TPrjItemKey ItemKey(const QTreeWidgetItem* item);
// First node in tree order with the key; null when none.
QTreeWidgetItem* FindTreeNodeByData(QTreeWidget* tree, TPrjItemKey key);

struct TProjectTreeTexts {
  std::function<QString()> unnamedProject;                      // message 4451
  std::function<QString()> sourceImages;                        // message 4452
  std::function<QString(int, const QString&, int)> srcCaption;  // message 4453
  // The catalogue's texts of the current language.
  static TProjectTreeTexts FromCatalogue();
};

class TProjectTree {
 public:
  // The widgets stay owned by their parents; `thumbs` may be null.
  TProjectTree(QTreeWidget* tree, QListWidget* thumbs, TProjectTreeTexts texts);

  void SetProject(VelumoLib::IVelumoProject* project) { project_ = project; }

  void FillPrjTree();
  void UpdatePrjTVRoot();
  void UpdatePrjTV_SrcImageAdded(uint32_t index);
  void UpdatePrjTV_CmpImageAdded(uint32_t sourceId, uint32_t index);
  void UpdatePrjTVItemCaptions();
  QTreeWidgetItem* GetSrcImageNode(uint32_t sourceId) const;

 private:
  void AddCmpNode(uint32_t sourceId, uint32_t index);
  void AddThumbItem(const QString& caption, TPrjItemKey key);

  QTreeWidget* tree_;
  QListWidget* thumbs_;
  TProjectTreeTexts texts_;
  VelumoLib::IVelumoProject* project_ = nullptr;
};

}  // namespace velumo
