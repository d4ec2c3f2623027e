#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QVBoxLayout;
class QWidget;

// The building blocks of the tab pages. Object names are those the handlers and tests look
// widgets up by.

// A page with a vertical layout.
QWidget* make_page(QWidget* parent, const char* name);
// A review tab: an inner tab bar (NAME_inner) with a data page (NAME_data) captioned
// `data_caption` and a "Messages" page with the quality messages (NAME_qa_messages) and the
// comments (NAME_comments).
QWidget* make_review_tab(QWidget* parent, const char* name, const QString& data_caption);
// The layout of a review tab's data page.
QVBoxLayout* data_layout(QWidget* tab);
// A read-only table with bold headers, no row numbers and the copy/export tools.
QTableWidget* make_table(QWidget* parent, const char* name);
// An empty area a graph's canvas fills.
QWidget* graph_area(QWidget* parent, const char* name);
QCheckBox* check_box(QWidget* parent, const char* name, const QString& caption, bool checked);
QComboBox* combo(QWidget* parent, const QString& name, const QStringList& items);
// Sets a combo box's entries, leaving it alone when they are the ones it lists: a box that sizes
// itself to its entries lays the whole tab out again on each refill (at once, and 20 ms later on
// Qt's own timer), and the tab repaints whole. Signals are the caller's to block.
void set_entries(QComboBox* box, const QStringList& entries);
QRadioButton* radio(QWidget* parent, const QString& name, const QString& caption);
// The widgets side by side, then a stretch.
QHBoxLayout* row_of(std::initializer_list<QWidget*> widgets);
