// SPDX-License-Identifier: GPL-3.0-or-later
// A drag source of the tests: a window at 1250,100 (250 x 250) that drags the local files named
// on its command line when pressed, and says "DRAG ACCEPTED" once a target takes it. It stays open
// after the drop, so that the drop target can still ask it for the data; the test ends it.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class Source : public QWidget {
  public:
    explicit Source(QStringList paths) : paths_(std::move(paths)) {}

  protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& path : paths_)
            urls.append(QUrl::fromLocalFile(path));
        data->setUrls(urls);
        drag->setMimeData(data);
        // The drop target has answered a position with its consent: a release now drops.
        connect(drag, &QDrag::actionChanged, [](Qt::DropAction action) {
            if (action != Qt::IgnoreAction) {
                std::printf("DRAG ACCEPTED\n");
                std::fflush(stdout);
            }
        });
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf("DRAG ENDED %d\n", static_cast<int>(action));
        std::fflush(stdout);
    }

  private:
    QStringList paths_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: drag-source FILE...\n");
        return 2;
    }
    QStringList paths;
    for (int i = 1; i < argc; ++i)
        paths.append(QString::fromLocal8Bit(argv[i]));
    Source source(paths);
    source.setWindowTitle(QStringLiteral("Drag Source"));
    source.setGeometry(1250, 100, 250, 250);
    source.show();
    return app.exec();
}
