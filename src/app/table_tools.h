#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <string>

// Shared behaviour of the result tables: a context menu that copies the selection (or the
// whole table) as tab-separated text and saves the table as CSV; cell helpers.

void install_table_tools(QTableWidget* table);

// The table's cells (headers first when the table has them) as tab-separated lines; only the
// selected cells' rows and columns with `selection_only`.
QString table_text(const QTableWidget* table, QChar separator, bool selection_only = false);

// A non-editable cell: bold on request, right-aligned unless `left`.
QTableWidgetItem* cell(const QString& text, bool bold = false, bool left = false);

// A bold, non-editable header cell spanning rows x columns (spans only when larger than 1 x 1),
// with word wrap.
void custom_header(QTableWidget* table, int row, int column, int row_span, int column_span,
                   const QString& text);

// Sizes a small table to show all its rows and columns without scrolling.
void fit_table(QTableWidget* table);

// Column widths from the cells alone, header captions wrapped onto two lines: keeps wide
// captions such as "Duration (sec)" from widening a column of short numbers.
// A first column (file names) wider than `name_width` pixels is shortened in the middle.
void compact_columns(QTableWidget* table, int name_width = 190);

// A file name shown in `width` pixels: whole when it fits; else from its start, cut at the right,
// when that still shows the first `common_prefix` characters (those every name of the list
// shares) and a few after them; else "…" and the part from the last separator ('_', '-', ' ')
// before the first difference, cut at the right. Names that share a long start thus show where
// they differ, not only where they agree.
QString elide_name(const QString& name, int common_prefix, const QFontMetrics& metrics, int width);
// Length of the start every name shares (0 for fewer than two names).
int common_prefix_length(const QStringList& names);

// Column widths of a table whose first `header_rows` rows are spanning captions (custom_header):
// the cells' contents, then room for the longest word of every caption (a caption over several
// columns widens the last of them). A first column (file names) wider than `name_width` pixels
// is narrowed and its names elided where they agree (elide_name); 0 keeps it.
void fit_header_rows(QTableWidget* table, int header_rows, int name_width = 190);

// A file name without its last four characters (the extension), as the tables show it.
QString stem(const std::string& file_name);

// Makes a cell's text bold or normal; nothing for an absent cell.
void set_bold(QTableWidgetItem* item, bool bold);

// A cell's background colour and tool tip (no tool tip when empty).
void mark(QTableWidgetItem* item, const QColor& colour, const QString& tooltip = {});

// Empties a table and gives it these column headers and `rows` rows.
void start_table(QTableWidget* table, const QStringList& headers, int rows);
