/*
 * Builds, sizes and exports result tables. The sizing functions read item texts and fonts, so they
 * must run after the cells are filled with cell or custom_header. Two of them can hand column 0 to
 * NameDelegate, which shortens names while painting through common_prefix_length and elide_name.
 * Item text stays whole, so table_text, which feeds the context menu's copy and CSV actions,
 * exports complete names.
 */
#include "table_tools.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <algorithm>
#include <set>

#include "io/FileAccess.h"
#include "persistence/exports.h"

namespace {

// Table cells are numbers as often as text: quoted as CSV needs, with no formula guard (it
// would turn every negative number into text).
QString csv_field(const QString& s) {
  return QString::fromStdString(vadora::csv_quote(s.toStdString()));
}

// The first column of a result table: file names elided where they agree, not where they
// differ (see elide_name); the item keeps the whole name.
class NameDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  // Runs for each cell drawn and rescans the column when its text is too wide, so the shared
  // prefix follows the current names and column width with nothing cached.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QAbstractItemModel* model = index.model();
    const QFontMetrics metrics(option->font);
    const int room = option->rect.width() - 8;
    if (metrics.horizontalAdvance(option->text) <= room) return;
    // The names that do not fit (a "Measurement" row fits and does not count).
    QStringList names;
    for (int r = 0; r < model->rowCount(); ++r) {
      const QString t = model->index(r, index.column()).data().toString();
      if (metrics.horizontalAdvance(t) > room) names << t;
    }
    option->text = elide_name(option->text, common_prefix_length(names), metrics, room);
  }
};

}  // namespace

// Shrinks n against each name in turn: "abc_001" and "abc_002" give 6. The first name, compared
// with itself, leaves n unchanged.
int common_prefix_length(const QStringList& names) {
  if (names.size() < 2) return 0;
  int n = static_cast<int>(names.front().size());
  for (const QString& s : names) {
    int k = 0;
    while (k < n && k < s.size() && s[k] == names.front()[k]) ++k;
    n = k;
  }
  return n;
}

QString elide_name(const QString& name, int common_prefix, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(name) <= width) return name;
  const QString ellipsis(QChar(0x2026));
  // The start shows the shared part and a few characters of the difference: cut at the right.
  const int shown = std::min<int>(static_cast<int>(name.size()), common_prefix + 6);
  // With a common prefix of 10 and a 20-character name, the first 16 characters and the ellipsis
  // must fit for the start to be kept.
  if (metrics.horizontalAdvance(name.left(shown) + ellipsis) <= width)
    return metrics.elidedText(name, Qt::ElideRight, width);
  // Else the shared start gives way, from the last separator before the difference.
  int from = std::min<int>(common_prefix, static_cast<int>(name.size()));
  // For "site_2024_001" and "site_2024_002" the prefix is 12; stepping back to the separator gives
  // 10, so the cell shows "…001". Without a separator, from reaches 0 and the whole name follows
  // the ellipsis.
  while (from > 0 && name[from - 1] != '_' && name[from - 1] != '-' && name[from - 1] != ' ')
    --from;
  return metrics.elidedText(ellipsis + name.mid(from), Qt::ElideRight, width);
}

// The sets sort and deduplicate the indices, so a scattered selection becomes a grid: selecting
// cells (0,0) and (2,3) exports rows 0 and 2 by columns 0 and 3, four cells in all.
QString table_text(const QTableWidget* table, QChar separator, bool selection_only) {
  std::set<int> rows, cols;
  if (selection_only) {
    for (const QTableWidgetItem* it : table->selectedItems())
      rows.insert(it->row()), cols.insert(it->column());
  }
  // Reached without selection_only, and also when nothing is selected, so Copy then takes the
  // whole table.
  if (rows.empty()) {
    for (int r = 0; r < table->rowCount(); ++r) rows.insert(r);
    for (int c = 0; c < table->columnCount(); ++c) cols.insert(c);
  }
  auto field = [&](QString s) {
    // Folds tabs and line breaks into single spaces; otherwise a multi-line caption would split
    // its row in the pasted text.
    s = s.simplified();
    return separator == ',' ? csv_field(s) : s;
  };
  QStringList lines;
  if (!table->horizontalHeader()->isHidden()) {
    QStringList header;
    for (int c : cols)
      header << field(table->horizontalHeaderItem(c) ? table->horizontalHeaderItem(c)->text() : "");
    lines << header.join(separator);
  }
  for (int r : rows) {
    QStringList line;
    for (int c : cols) line << field(table->item(r, c) ? table->item(r, c)->text() : "");
    lines << line.join(separator);
  }
  return lines.join("\n") + "\n";
}

void install_table_tools(QTableWidget* table) {
  table->setContextMenuPolicy(Qt::CustomContextMenu);
  // The table is also the connection's context object, so the connection ends with it and the
  // captured pointer is not used afterwards.
  QObject::connect(table, &QWidget::customContextMenuRequested, table, [table](const QPoint& pos) {
    QMenu menu(table);
    QAction* copy = menu.addAction("Copy");
    QAction* csv = menu.addAction("Save as CSV...");
    // Blocks until the menu closes and returns null when it is dismissed, which matches neither
    // branch.
    QAction* chosen = menu.exec(table->viewport()->mapToGlobal(pos));
    if (chosen == copy) {
      QApplication::clipboard()->setText(table_text(table, '\t', true));
    } else if (chosen == csv) {
      const QString path =
          QFileDialog::getSaveFileName(table, "Save Table", QString(), "CSV file (*.csv)");
      if (path.isEmpty()) return;
      // An exception must not leave a slot run by Qt's event loop, so a failed write ends in a
      // message box.
      try {
        vadora::write_file_atomically(path.toStdString(), table_text(table, ',').toStdString());
      } catch (const std::exception& e) {
        QMessageBox::critical(table, "Error", QString::fromStdString(e.what()));
      }
    }
  });
}

// The item belongs to the caller until it is put into a table, which then owns it.
QTableWidgetItem* cell(const QString& text, bool bold, bool left) {
  auto* it = new QTableWidgetItem(text);
  it->setFlags(it->flags() & ~Qt::ItemIsEditable);
  it->setTextAlignment((left ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
  if (bold) {
    QFont f = it->font();
    f.setBold(true);
    it->setFont(f);
  }
  return it;
}

void custom_header(QTableWidget* table, int row, int column, int row_span, int column_span,
                   const QString& text) {
  auto* it = cell(text, true);
  it->setTextAlignment(Qt::AlignCenter);
  table->setItem(row, column, it);
  if (row_span > 1 || column_span > 1) table->setSpan(row, column, row_span, column_span);
  table->setWordWrap(true);
}

void fit_table(QTableWidget* table) {
  // Columns come before rows because the height of wrapped text depends on the column width.
  table->resizeColumnsToContents();
  table->resizeRowsToContents();
  int h = 2 * table->frameWidth();
  // The header's own setting, not whether it is on screen: a table sized before its window is
  // shown (embedded mode) would lose its last row to the header.
  if (QHeaderView* header = table->horizontalHeader(); !header->isHidden())
    h += std::max(header->height(), header->sizeHint().height());
  for (int r = 0; r < table->rowCount(); ++r) h += table->rowHeight(r);
  int w = 2 * table->frameWidth();
  for (int c = 0; c < table->columnCount(); ++c) w += table->columnWidth(c);
  table->setFixedHeight(h);
  table->setMinimumWidth(w);
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Works in a fixed order: column widths first, then the header height, which depends on how
// captions wrap in those widths, then the row heights.
void compact_columns(QTableWidget* table, int name_width) {
  QHeaderView* header = table->horizontalHeader();
  header->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
  const QFontMetrics header_metrics(header->font());
  for (int c = 0; c < table->columnCount(); ++c) {
    int width = 0;
    for (int r = 0; r < table->rowCount(); ++r)
      if (const QTableWidgetItem* it = table->item(r, c)) {
        // Measured in each item's own font, since bold text is wider.
        QFont font = it->font();
        // A check box beside the text takes its own room.
        const int box =
            (it->flags() & Qt::ItemIsUserCheckable) || it->data(Qt::CheckStateRole).isValid() ? 22
                                                                                              : 0;
        width = std::max(width, QFontMetrics(font).horizontalAdvance(it->text()) + box);
      }
    // The caption's longest word still fits.
    if (const QTableWidgetItem* h = table->horizontalHeaderItem(c))
      for (const QString& word : h->text().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
        width = std::max(width, header_metrics.horizontalAdvance(word));
    // A long first column (file names) is shortened in the middle; the tooltip has it whole.
    if (c == 0 && width > name_width) {
      width = name_width;
      for (int r = 0; r < table->rowCount(); ++r)
        if (QTableWidgetItem* it = table->item(r, 0); it && it->toolTip().isEmpty())
          it->setToolTip(it->text());
    }
    table->setColumnWidth(c, width + 12);
  }
  table->setTextElideMode(Qt::ElideMiddle);
  // The table does not own its delegate through this call, only as QObject parent; the check keeps
  // repeated calls from piling up new delegates.
  if (!dynamic_cast<NameDelegate*>(table->itemDelegateForColumn(0)))
    table->setItemDelegateForColumn(0, new NameDelegate(table));
  // Captions broken by the program (three-line discharge captions) keep every line.
  int lines = 2;
  for (int c = 0; c < table->columnCount(); ++c) {
    const QTableWidgetItem* h = table->horizontalHeaderItem(c);
    // A hidden column has no width to wrap its caption in.
    if (!h || table->isColumnHidden(c)) continue;
    int n = 0;
    const int room = std::max(1, table->columnWidth(c) - 8);
    // Rounds up to whole lines: a part 150 pixels wide in a room of 70 gives (150 + 69) / 70 = 3.
    // An empty part still counts as one line.
    for (const QString& part : h->text().split('\n'))
      n += std::max(1, (header_metrics.horizontalAdvance(part.trimmed()) + room - 1) / room);
    lines = std::max(lines, n);
  }
  header->setFixedHeight(lines * header_metrics.height() + 8);
  table->resizeRowsToContents();
}

void fit_header_rows(QTableWidget* table, int header_rows, int name_width) {
  table->resizeColumnsToContents();
  for (int r = 0; r < header_rows && r < table->rowCount(); ++r)
    for (int c = 0; c < table->columnCount(); ++c) {
      // Positions covered by a neighbour's span normally hold no item and are skipped here.
      const QTableWidgetItem* it = table->item(r, c);
      if (!it || table->isColumnHidden(c)) continue;
      const QFontMetrics metrics(it->font());
      int needed = 0;
      for (const QString& word : it->text().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
        needed = std::max(needed, metrics.horizontalAdvance(word) + 14);
      const int span = std::max(1, table->columnSpan(r, c));
      int have = 0;
      for (int k = c; k < c + span; ++k) have += table->columnWidth(k);
      if (have < needed) {
        const int last = c + span - 1;
        // Only the shortfall is added: a caption needing 120 pixels over two columns of 50 makes
        // the last one 70. Later captions see the new width because have is summed afresh.
        table->setColumnWidth(last, table->columnWidth(last) + needed - have);
      }
    }
  // Applied after the widening, so this limit overrides what a caption asked for in column 0.
  // Tooltips start below the caption rows and leave existing ones alone.
  if (name_width > 0 && table->columnWidth(0) > name_width) {
    table->setColumnWidth(0, name_width);
    for (int r = header_rows; r < table->rowCount(); ++r)
      if (QTableWidgetItem* it = table->item(r, 0); it && it->toolTip().isEmpty())
        it->setToolTip(it->text());
    if (!dynamic_cast<NameDelegate*>(table->itemDelegateForColumn(0)))
      table->setItemDelegateForColumn(0, new NameDelegate(table));
  }
  table->resizeRowsToContents();
}

// Counts characters and does not look for a dot: "run1.mmt" gives "run1", while a name of four
// characters or fewer is returned whole.
QString stem(const std::string& file_name) {
  const QString s = QString::fromStdString(file_name);
  return s.size() > 4 ? s.left(s.size() - 4) : s;
}

void set_bold(QTableWidgetItem* item, bool bold) {
  if (!item) return;
  // font() returns a copy, so the change takes effect only through setFont; the other font
  // properties are kept.
  QFont font = item->font();
  font.setBold(bold);
  item->setFont(font);
}

void mark(QTableWidgetItem* item, const QColor& colour, const QString& tooltip) {
  if (!item) return;
  item->setBackground(colour);
  // An empty tooltip leaves the one already on the item in place.
  if (!tooltip.isEmpty()) item->setToolTip(tooltip);
}

void start_table(QTableWidget* table, const QStringList& headers, int rows) {
  table->clear();
  // The column count must be set before the labels, which are applied only to existing columns.
  // The new rows have no items yet, so item() returns null until cells are set.
  table->setColumnCount(static_cast<int>(headers.size()));
  table->setHorizontalHeaderLabels(headers);
  table->setRowCount(rows);
}
