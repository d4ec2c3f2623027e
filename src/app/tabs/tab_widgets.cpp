/*
 * Builds the widgets that tab pages are assembled from, each created under the given parent, which
 * then owns it through Qt. Names tie the pieces together: make_review_tab derives the names of its
 * inner parts from the tab's own, and data_layout finds the inner tab bar again by that derived
 * name. Page order matters too, since the data page is looked up by position.
 */
#include "tabs/tab_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "table_tools.h"

// The layout's constructor installs it on the page, so callers reach it through layout().
QWidget* make_page(QWidget* parent, const char* name) {
  auto* w = new QWidget(parent);
  w->setObjectName(name);
  new QVBoxLayout(w);
  return w;
}

QWidget* make_review_tab(QWidget* parent, const char* name, const QString& data_caption) {
  QWidget* tab = make_page(parent, name);
  auto* inner = new QTabWidget(tab);
  inner->setObjectName(QString(name) + "_inner");
  tab->layout()->addWidget(inner);
  QWidget* data = make_page(inner, (QString(name) + "_data").toUtf8().constData());
  // Added first because data_layout takes the page at index 0.
  inner->addTab(data, data_caption);
  QWidget* messages = make_page(inner, (QString(name) + "_messages").toUtf8().constData());
  const std::pair<const char*, const char*> boxes[] = {{"Quality Check Messages", "_qa_messages"},
                                                       {"Comments", "_comments"}};
  for (const auto& [box_title, suffix] : boxes) {
    auto* box = new QGroupBox(box_title, messages);
    auto* text = new QTextEdit(box);
    text->setObjectName(QString(name) + suffix);
    text->setReadOnly(true);
    auto* box_layout = new QVBoxLayout(box);
    box_layout->addWidget(text);
    messages->layout()->addWidget(box);
  }
  inner->addTab(messages, "Messages");
  return tab;
}

// Works only on a tab from make_review_tab: for one named "bt" it searches for "bt_inner", and the
// result is used without a null check. The cast holds because make_page gives the page a
// QVBoxLayout.
QVBoxLayout* data_layout(QWidget* tab) {
  auto* inner = tab->findChild<QTabWidget*>(tab->objectName() + "_inner");
  return static_cast<QVBoxLayout*>(inner->widget(0)->layout());
}

QTableWidget* make_table(QWidget* parent, const char* name) {
  auto* t = new QTableWidget(parent);
  t->setObjectName(name);
  t->verticalHeader()->setVisible(false);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QFont bold = t->horizontalHeader()->font();
  bold.setBold(true);
  t->horizontalHeader()->setFont(bold);
  install_table_tools(t);
  return t;
}

QWidget* graph_area(QWidget* parent, const char* name) {
  auto* w = new QWidget(parent);
  w->setObjectName(name);
  auto* l = new QVBoxLayout(w);
  // Without this the style's default margins would leave a border round the canvas.
  l->setContentsMargins(0, 0, 0, 0);
  return w;
}

QCheckBox* check_box(QWidget* parent, const char* name, const QString& caption, bool checked) {
  auto* cb = new QCheckBox(caption, parent);
  cb->setObjectName(name);
  cb->setChecked(checked);
  return cb;
}

QComboBox* combo(QWidget* parent, const QString& name, const QStringList& items) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->addItems(items);
  c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return c;
}

// Order counts in the comparison. A refill drops the current selection, so the caller must select
// the wanted entry again.
void set_entries(QComboBox* box, const QStringList& entries) {
  bool same = box->count() == entries.size();
  for (int i = 0; same && i < entries.size(); ++i) same = box->itemText(i) == entries[i];
  if (same) return;
  box->clear();
  box->addItems(entries);
}

QRadioButton* radio(QWidget* parent, const QString& name, const QString& caption) {
  auto* r = new QRadioButton(caption, parent);
  r->setObjectName(name);
  return r;
}

QHBoxLayout* row_of(std::initializer_list<QWidget*> widgets) {
  // Created without a parent; the caller adds it to a layout, which then owns it.
  auto* row = new QHBoxLayout();
  for (QWidget* w : widgets) row->addWidget(w);
  row->addStretch(1);
  return row;
}
