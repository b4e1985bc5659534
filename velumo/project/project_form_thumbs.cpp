// The project window's thumbnails page, the two views kept in step, and
// the texts set again after a language switch.
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QListWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/project/project_form.h"
#include "velumo/project/thumb_delegate.h"

namespace velumo {
namespace {

// Builds the thumbnails page and keeps its list in step with the project tree. List items carry
// the ids of their source and computed image, and KeyOf turns these into the same kind of key the
// tree's nodes give, so either view can find its counterpart in the other. The tree leads: a
// choice in the list only sets the tree's current node, and the tree's change then moves the list
// and refreshes the commands. The zoom is kept in thumbZoom_ and passed to the delegate, which
// draws the rows.
constexpr char kClass[] = "TProjectForm";
constexpr int kSrcIdRole = Qt::UserRole;
constexpr int kCmpIdRole = Qt::UserRole + 1;

// Without an item the key is the default one; an id never set on the item reads as 0.
TPrjItemKey KeyOf(const QListWidgetItem* item) {
  if (!item) return {};
  return {item->data(kSrcIdRole).toUInt(), item->data(kCmpIdRole).toUInt()};
}

}  // namespace

// The list, the tree and the tab widget must exist before this call, as it connects to their
// signals. The page is returned without being added to the tabs.
QWidget* TProjectForm::BuildThumbsPage(QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName("ImgViewTabSheet");
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(2);
  auto* row = new QHBoxLayout;
  auto* group = new QButtonGroup(page);
  group->setExclusive(true);
  // The zoom serves as the button's id in the group, so idClicked delivers it directly.
  for (int zoom = 1; zoom <= 4; ++zoom) {
    auto* button = new QToolButton(page);
    button->setObjectName(QStringLiteral("x%1SpeedButton").arg(zoom));
    button->setText(QStringLiteral("x%1").arg(zoom));
    button->setCheckable(true);
    button->setChecked(zoom == thumbZoom_);
    button->setAutoRaise(true);
    group->addButton(button, zoom);
    row->addWidget(button);
  }
  row->addStretch(1);
  column->addLayout(row);
  connect(group, &QButtonGroup::idClicked, this, [this](int zoom) { SetThumbZoom(zoom); });

  thumbs_->setParent(page);
  thumbs_->setViewMode(QListView::ListMode);
  thumbs_->setIconSize(QSize());
  // Makes the view ask the delegate for the height of each row instead of using the first row's
  // for all.
  thumbs_->setUniformItemSizes(false);
  thumbs_->setResizeMode(QListView::Adjust);
  thumbs_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  thumbDelegate_ = new TThumbDelegate(
      [this](const QModelIndex& index) {
        TThumbEntry entry;
        const TPrjItemKey key{index.data(kSrcIdRole).toUInt(), index.data(kCmpIdRole).toUInt()};
        const std::u16string name = ImageFileOf(key);
        // An image without a file name still counts as found; only a key that leads to neither a
        // name nor an image leaves the entry empty.
        if (name.empty() && !ImageOf(key)) return entry;
        entry.found = true;
        entry.computed = key.cmp != kNoImageId;
        entry.fileName = QString::fromStdU16String(name);
        // The pixmap is requested in a size the icon reports as its own, so no other size has to
        // be scaled from it.
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull() && !icon.availableSizes().isEmpty())
          entry.thumbnail = icon.pixmap(icon.availableSizes().front());
        return entry;
      },
      thumbs_);
  thumbDelegate_->SetZoom(thumbZoom_);
  thumbs_->setItemDelegate(thumbDelegate_);
  column->addWidget(thumbs_, 1);

  // A click in the list selects the tree's node; the tree's selection
  // makes the list's current item follow, and the commands with it.
  connect(thumbs_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    if (!item) return;
    // The comparisons here and in the tree's handler end the exchange: choosing row 3 sets its
    // node, the tree's handler finds row 3 already current, and nothing more is set.
    if (QTreeWidgetItem* node = FindTreeNodeByData(tree_, KeyOf(item)))
      if (tree_->currentItem() != node) tree_->setCurrentItem(node);
  });
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
    if (node) {
      const TPrjItemKey key = ItemKey(node);
      // Stays -1 for a node without a thumbnail, which clears the list's current item; the handler
      // above then gets no item and leaves the tree alone.
      int row = -1;
      for (int i = 0; i < thumbs_->count() && row < 0; ++i)
        if (KeyOf(thumbs_->item(i)) == key) row = i;
      if (thumbs_->currentRow() != row) thumbs_->setCurrentRow(row);
    }
    // Runs without a node too, so the commands also follow when the tree loses its current item.
    if (form_) form_->InvalidateCommands(true);
  });
  connect(static_cast<QTabWidget*>(pages_), &QTabWidget::currentChanged, this, [this](int index) {
    if (auto* tabs = static_cast<QTabWidget*>(pages_))
      if (QWidget* w = tabs->widget(index)) w->setFocus();
  });
  WatchMainWindow();
  return page;
}

void TProjectForm::SetThumbZoom(int zoom) {
  VelumoGuard(kClass, "x1SpeedButtonClick", [&] {
    // Stored before the widgets are checked, so a zoom set earlier is picked up when the page is
    // built. A value of 7 becomes 4, and 0 becomes 1.
    thumbZoom_ = std::clamp(zoom, 1, 4);
    if (!thumbs_ || !thumbDelegate_) return;
    // Finds the button by the object name BuildThumbsPage gave it. Checking it in code does not
    // emit idClicked, so this method is not entered again.
    if (auto* button = thumbs_->parentWidget()->findChild<QToolButton*>(
            QStringLiteral("x%1SpeedButton").arg(thumbZoom_)))
      button->setChecked(true);
    thumbDelegate_->SetZoom(thumbZoom_);
    // Heights are measured when items are laid out: lay them out again,
    // keeping the current item.
    const int current = thumbs_->currentRow();
    for (int i = 0; i < thumbs_->count(); ++i)
      emit thumbDelegate_->sizeHintChanged(thumbs_->model()->index(i, 0));
    thumbs_->doItemsLayout();
    thumbs_->setCurrentRow(current);
    thumbs_->viewport()->update();
  });
}

void TProjectForm::ApplyLanguage() {
  VelumoGuard(kClass, "ApplyLanguage", [&] {
    // The save-image dialog's filter is built again in the new language.
    saveImgFilter_.clear();
    if (auto* tabs = static_cast<QTabWidget*>(pages_)) {
      tabs->setTabText(0, GetMsg(msg::m4570));
      tabs->setTabText(1, GetMsg(msg::m4571));
    }
    if (!view_) return;
    // Done even without a project, so that the view and the caption change language too.
    view_->SetProject(project_.get());
    UpdateCaption();
    if (!project_) return;
    // Taken as a key before the tree is filled again, because the nodes themselves may not outlast
    // that.
    const TPrjItemKey selected = SelectedKey();
    view_->FillPrjTree();
    uint32_t count = 0;
    project_->GetSourceImageCount(&count);
    for (uint32_t i = 0; i < count; ++i) AddThumbnail(int(i));
    // Comes after the thumbnails are added, so that the tree's handler can find the matching row
    // in the list.
    if (QTreeWidgetItem* node = FindTreeNodeByData(tree_, selected)) tree_->setCurrentItem(node);
  });
}

}  // namespace velumo
