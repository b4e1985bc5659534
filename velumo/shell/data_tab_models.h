#pragma once
// The table models of the data tabs: the control points, the linear
// measures and the drawing's entities of the current image window. They hold
// no copy of the model: the row count is all they keep, and every cell is
// read from the current window's property record when a view asks for it,
// so only visible cells cost anything.
#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/fondix/std_ref.h"
#include "velumo/imagewin/obj_props.h"

namespace Dravio {
class ICADEntity;
}

namespace velumo {

// Fills the record of the current window; false without one.
using TCurrentRecordSource = std::function<bool(ObjPropsRecord& record)>;

class TDataTabModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TDataTabModel(TCurrentRecordSource source, int columns, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The data rows the view shows; the cells are read again either way.
  void SetRows(int rows);
  // The rows the current record holds, as the linker's refresh counts them.
  int CountRows() const;
  // The rows recounted and the visible cells read again.
  void Sync();

  // Text and alignment of one data cell (row from 0).
  virtual QString CellText(const ObjPropsRecord& record, int row, int column) const = 0;
  virtual Qt::Alignment CellAlignment(const ObjPropsRecord& record, int column) const = 0;
  virtual QString HeadingText(int column) const = 0;

  // A row chosen with Shift selects its object's entity, with Alt
  // unselects it (Shift wins); true when the drawing's selection changed.
  bool SelectRow(int row, Qt::KeyboardModifiers held);

 protected:
  using TEntityRef = Fondix::StdRef<Dravio::ICADEntity>;

  virtual int RowsOf(const ObjPropsRecord& record) const = 0;
  // The drawing's entity that shows the row's object, null without one.
  virtual TEntityRef RowEntity(const ObjPropsRecord& record, int row) const = 0;
  // Selected rows are painted as selected past their number.
  bool RowSelected(const ObjPropsRecord& record, int row) const;
  bool Current(ObjPropsRecord& record) const;

 private:
  TCurrentRecordSource source_;
  int columns_;
  int rows_ = 0;
  QStringList headings_;  // as the view last had them
};

// The control points of the window's image (rectified image first).
class TPointsTabModel : public TDataTabModel {
  Q_OBJECT
 public:
  explicit TPointsTabModel(TCurrentRecordSource source, QObject* parent = nullptr);
  QString CellText(const ObjPropsRecord& record, int row, int column) const override;
  Qt::Alignment CellAlignment(const ObjPropsRecord& record, int column) const override;
  QString HeadingText(int column) const override;

 protected:
  int RowsOf(const ObjPropsRecord& record) const override;
  TEntityRef RowEntity(const ObjPropsRecord& record, int row) const override;
};

// The known measures, then the computed ones, of a rectified image.
class TMeasuresTabModel : public TDataTabModel {
  Q_OBJECT
 public:
  explicit TMeasuresTabModel(TCurrentRecordSource source, QObject* parent = nullptr);
  QString CellText(const ObjPropsRecord& record, int row, int column) const override;
  Qt::Alignment CellAlignment(const ObjPropsRecord& record, int column) const override;
  QString HeadingText(int column) const override;

 protected:
  int RowsOf(const ObjPropsRecord& record) const override;
  TEntityRef RowEntity(const ObjPropsRecord& record, int row) const override;
};

// Every entity of the window's drawing in drawing order, each described
// from the project object it shows.
class TVectorsTabModel : public TDataTabModel {
  Q_OBJECT
 public:
  explicit TVectorsTabModel(TCurrentRecordSource source, QObject* parent = nullptr);
  QString CellText(const ObjPropsRecord& record, int row, int column) const override;
  Qt::Alignment CellAlignment(const ObjPropsRecord& record, int column) const override;
  QString HeadingText(int column) const override;

 protected:
  int RowsOf(const ObjPropsRecord& record) const override;
  TEntityRef RowEntity(const ObjPropsRecord& record, int row) const override;
};

// Kind name of a plumb line from its flags and angle (radians).
QString CadenteKindName(std::uint8_t flags, double angle);

}  // namespace velumo
