/*
 * Shows the program's built-in help documents in one reusable window. show_document records the
 * choice in doc_, and the PDF button reads it at the moment of the click, so it follows the
 * document on display. The viewer opens no PDF itself: it emits the file name and leaves the rest
 * to the receiver of pdf_requested.
 */
#include "HelpViewer.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

HelpViewer::HelpViewer(QWidget* parent) : QDialog(parent) {
  setObjectName("HelpViewer");
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  auto* layout = new QVBoxLayout(this);
  browser_ = new QTextBrowser(this);
  browser_->setObjectName("help_browser");
  // Links to the web open in the desktop's browser; the documents hold no local links.
  browser_->setOpenExternalLinks(true);
  layout->addWidget(browser_);
  auto* buttons = new QDialogButtonBox(this);
  pdf_ = buttons->addButton("Open PDF", QDialogButtonBox::ActionRole);
  pdf_->setObjectName("help_open_pdf");
  buttons->addButton(QDialogButtonBox::Close);
  layout->addWidget(buttons);
  // The Close button has the reject role, so its click arrives as rejected.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  connect(pdf_, &QPushButton::clicked, this, [this] { emit pdf_requested(pdf_name(doc_)); });
  // Fits the smallest screen the window is laid out for (1366 x 768) with room for the panel.
  resize(860, 640);
}

QString HelpViewer::pdf_name(Document doc) {
  switch (doc) {
    case Tech:
      return "Vadora_Tech.pdf";
    case About:
      return "Vadora_About.pdf";
    default:
      return "Vadora_Users.pdf";
  }
}

QString HelpViewer::title(Document doc) {
  switch (doc) {
    case Tech:
      return "Technical Manual";
    case About:
      return "About";
    default:
      return "Users Manual";
  }
}

QString HelpViewer::markdown(Document doc) {
  const char* name = doc == Tech    ? ":/docs/technical.md"
                     : doc == About ? ":/docs/about.md"
                                    : ":/docs/user-guide.md";
  QFile file(name);
  // A resource that cannot be opened gives an empty string, and the window then shows a blank page
  // under the usual title.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

void HelpViewer::show_document(Document doc) {
  doc_ = doc;
  setWindowTitle("Vadora - " + title(doc));
  browser_->setMarkdown(markdown(doc));
  browser_->moveCursor(QTextCursor::Start);
  // show() does nothing for a window that is already open, so raise and activateWindow bring it to
  // the front.
  show();
  raise();
  activateWindow();
}
