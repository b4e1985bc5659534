#pragma once
// The areas window of a rectified image: the areas table in a grid, copied
// to the clipboard as text or opened as a spreadsheet or a document.
// Modal; the numbers are fixed when the window is made.
#include <QDialog>
#include <filesystem>

#include "velumo/foundation/msg_ref.h"
#include "velumo/rctfdimg/areas_table.h"

class QTableWidget;
class QToolButton;

namespace velumo {

class TDUNEROAreasComputeForm : public QDialog {
  Q_OBJECT
 public:
  // `input` stays the caller's and must outlive the window.
  TDUNEROAreasComputeForm(QWidget* owner, AreasFormInput* input);

  const TAreasTable& Table() const { return table_; }
  QTableWidget* LayersGrid() const { return grid_; }

  void CopyToClipBtnClick();
  void ToMSExcelBtnClick();
  void ToMSWordBtnClick();
  void CloseBtnClick() { close(); }
  // The file the last export wrote; empty before one succeeds.
  const std::filesystem::path& LastExport() const { return lastExport_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildComponents();
  void FormShow();
  struct TExportKind {
    const char* extension;  // with its dot
    MsgRef<> filter;        // of the save dialog
  };
  // Writes the table with `write` into a new file of the private temporary
  // folder and opens it with the desktop; failures are shown. Where nothing
  // opens it, the user may save it elsewhere.
  void ExportAndOpen(const char* method, const TExportKind& kind,
                     bool (*write)(const TAreasTable&, const std::filesystem::path&));
  // Asks where, then writes a copy of the made file there.
  void SaveExportAs(const std::filesystem::path& made, const TExportKind& kind);

  AreasFormInput* input_;
  TAreasTable table_;
  QTableWidget* grid_ = nullptr;
  QToolButton* copyToClipBtn_ = nullptr;
  QToolButton* toMSExcelBtn_ = nullptr;
  QToolButton* toMSWordBtn_ = nullptr;
  QToolButton* closeBtn_ = nullptr;
  std::filesystem::path lastExport_;
};

}  // namespace velumo
