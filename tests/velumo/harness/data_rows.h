#pragma once
// The main window's data tabs: a tab shown, a row pressed with the keys
// held, and whether a row paints as selected.
#include <QCoreApplication>
#include <QDockWidget>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableView>

#include "tests/velumo/harness/session.h"
#include "velumo/imagewin/data_linker.h"
#include "velumo/shell/data_tab_models.h"
#include "velumo/shell/main_form.h"
#include "velumo/shell/main_form_props.h"

namespace velumo::harness {

inline void ShowTab(TSession& s, int tab) {
  s.Main().Dock("DataTabsDockableWnd")->show();
  s.Main().TablesPageControl()->setCurrentIndex(tab);
  s.Settle();
}

// A press on a row of a grid (the vectors grid unless said) with the keys
// held.
inline void PressRow(TSession& s, int row, Qt::KeyboardModifiers held,
                     TPropGrid grid = TPropGrid::Vectors) {
  QTableView* view = s.Main().PropControls()->Grid(grid);
  const QPoint at = view->visualRect(view->model()->index(row, 1)).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, held);
  QCoreApplication::sendEvent(view->viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::NoButton, held);
  QCoreApplication::sendEvent(view->viewport(), &release);
  s.Settle();
}

// Whether the row paints as selected, as the grid shows its object.
inline bool RowPaintedSelected(TSession& s, TPropGrid grid, int row) {
  TDataTabModel* model = s.Main().PropControls()->Model(grid);
  return model->data(model->index(row, 2), Qt::BackgroundRole).isValid();
}

}  // namespace velumo::harness
