#pragma once

#include <QDialog>

class QTextBrowser;
class QPushButton;

// The user documents shown in the program itself: the Markdown the program carries, rendered by
// Qt, with the same document as PDF one click away.
class HelpViewer : public QDialog {
  Q_OBJECT
 public:
  // The documents of the Help box: users manual, technical manual, about.
  enum Document { Users = 0, Tech = 1, About = 2 };

  explicit HelpViewer(QWidget* parent);
  // Shows `doc` (its title, its text from the program's resources).
  void show_document(Document doc);
  Document document() const { return doc_; }
  QTextBrowser* browser() const { return browser_; }

  // "Vadora_Users.pdf", "Vadora_Tech.pdf", "Vadora_About.pdf".
  static QString pdf_name(Document doc);
  static QString title(Document doc);
  // The document's Markdown as the program carries it.
  static QString markdown(Document doc);

 signals:
  // The user asked for the PDF of the document on display.
  void pdf_requested(const QString& file_name);

 private:
  QTextBrowser* browser_;
  QPushButton* pdf_;
  Document doc_ = Users;
};
