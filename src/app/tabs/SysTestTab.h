#pragma once

#include "tabs/Tab.h"

class QTableWidget;
class QTextEdit;

// SysTest: the system tests of the measurement above, the text of the one selected below.
class SysTestTab : public Tab {
 public:
  SysTestTab(TabContext& ctx, QWidget* parent);
  // Fills the table and shows test `idx_systest` (bold).
  void system_tab(int idx_systest = 0);
  void select_systest(int row, int column);

  QTableWidget* table_systest = nullptr;
  QTextEdit* display_systest = nullptr;
};
