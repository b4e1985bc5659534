#pragma once
// The main window as tables: menus, tool bars and their controls, each with
// its command id and the message that captions it.
#include <QtCore/qnamespace.h>
#include <cstdint>
#include <span>

namespace velumo {

enum TControlFlag : std::uint8_t {
  kHidden = 1,     // kept, bound, not shown
  kUnbound = 2,    // never reaches the command road
  kNoOwner = 4,    // bound with an empty owner: survives UnregisterCommands
  kCheckable = 8,  // shows the checked set
  kNewLine = 16,   // tool bar starts a new row
};

enum class TMenuKind : std::uint8_t { Menu, Item, Separator };

struct TMenuRow {
  TMenuKind kind;
  const char* name;
  const char* parent;  // null: the menu bar
  std::uint16_t cmd;   // 0: none
  std::uint32_t msg;   // caption; 0: none
  const char* shortcut;
  std::uint8_t flags;
};

struct TToolBarRow {
  const char* name;
  std::uint32_t msg;
  const char* listItem;  // the item of the tool-bar list menu
  std::uint32_t listMsg;
  Qt::ToolBarArea area;
  std::uint8_t flags;
};

enum class TToolKind : std::uint8_t { Button, DropDown, Combo, Edit, Separator };

struct TToolRow {
  TToolKind kind;
  const char* name;
  const char* bar;
  std::uint16_t cmd;
  std::uint32_t msg;  // hint; 0: the caption of the menu item of the same id
  std::uint8_t flags;
  const char* menu;  // drop-down: the menu whose items it offers
};

// Items of drop-down buttons (ortho modes, pencil sizes, text alignment).
struct TDropItemRow {
  const char* name;
  const char* button;
  std::uint16_t cmd;
  std::uint32_t msg;  // 0: the text below
  const char* text;
  std::uint8_t flags;
};

struct TDockRow {
  const char* name;
  std::uint32_t msg;
  Qt::DockWidgetArea area;
  Qt::DockWidgetAreas allowed;
  int minExtent;
  int maxExtent;
  bool hidden;
};

std::span<const TMenuRow> MainMenuRows();
std::span<const TToolBarRow> ToolBarRows();
std::span<const TToolRow> ToolRows();
std::span<const TDropItemRow> DropItemRows();
std::span<const TDockRow> DockRows();

}  // namespace velumo
