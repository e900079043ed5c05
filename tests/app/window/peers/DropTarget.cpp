// SPDX-License-Identifier: GPL-3.0-or-later
// A drop target of the tests: a window at 1250,100 (250 x 250) that takes one drop of a local
// file, reads the file after the drop (as a file manager copies it), writes the bytes it read
// to the path named on its command line, says "DROPPED <size>" and ends. It says "DRAG ACCEPTED"
// once the source knows the drop would be taken.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class Target : public QWidget {
  public:
    explicit Target(QString out) : out_(std::move(out)) { setAcceptDrops(true); }

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
    }
    // A second position comes only after the source has read the answer to the first: from
    // then on a release drops here.
    void dragMoveEvent(QDragMoveEvent* event) override {
        event->acceptProposedAction();
        if (++positions_ == 2) {
            std::printf("DRAG ACCEPTED\n");
            std::fflush(stdout);
        }
    }
    void dropEvent(QDropEvent* event) override {
        const QList<QUrl> urls = event->mimeData()->urls();
        event->acceptProposedAction();
        QByteArray bytes;
        if (!urls.isEmpty()) {
            QFile dropped(urls.first().toLocalFile());
            if (dropped.open(QIODevice::ReadOnly))
                bytes = dropped.readAll();
        }
        QFile copy(out_);
        if (copy.open(QIODevice::WriteOnly))
            copy.write(bytes);
        copy.close();
        std::printf("DROPPED %lld\n", static_cast<long long>(bytes.size()));
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

  private:
    QString out_;
    int positions_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: drop-target OUT\n");
        return 2;
    }
    Target target(QString::fromLocal8Bit(argv[1]));
    target.setWindowTitle(QStringLiteral("Drop Target"));
    target.setGeometry(1250, 100, 250, 250);
    target.show();
    return app.exec();
}
