/*
 * Tests how the rows of the software list get their pictures. One test runs the full list view,
 * records the paint events of its viewport and shows that an arriving picture repaints its own row
 * alone. The other puts 20000 items into a bare list view and counts the requests the service
 * receives. What a row shows is read from the pixels of a grab, where red stands for the picture
 * and blue for the symbol.
 */
#include "views/software/SoftwareListView.h"

#include "support/UiTestSupport.h"
#include "viewmodels/SoftwareListHarness.h"
#include "viewmodels/SoftwareListModel.h"
#include "views/software/SoftwareRowDelegate.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QPaintEvent>

#include <gtest/gtest.h>

namespace kavoro {
namespace {

using test::DevServiceProcess;
using namespace std::chrono_literals;

// The regions the viewport paints while it is recording.
class PaintRecorder : public QObject {
public:
    // The filter sits on the viewport and not on the list, because an item view paints its rows
    // there.
    explicit PaintRecorder(QWidget* viewport) { viewport->installEventFilter(this); }
    bool recording = false;
    QList<QRect> regions;

    // A grab paints the whole widget: it is no repaint of the list's own.
    QImage grab(QWidget* viewport) {
        // exchange() returns the old state while switching recording off, so a grab works the same
        // whether or not recording was on, and polling with grabs adds no regions.
        const bool was = std::exchange(recording, false);
        const QImage image = viewport->grab().toImage();
        recording = was;
        return image;
    }

protected:
    // Returning false passes the event on, so the viewport still paints as usual while its region
    // is noted.
    bool eventFilter(QObject*, QEvent* event) override {
        if (recording && event->type() == QEvent::Paint)
            regions << static_cast<QPaintEvent*>(event)->region().boundingRect();
        return false;
    }
};

// The middle of the icon frame of the shown row `row`.
QPoint iconCentre(QListView* list, int row) {
    // visualRect() counts from the viewport's corner, as does the image of a viewport grab, so at
    // a pixel ratio of 1 the point can be used as a pixel position.
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    return {rect.left() + 8 + SoftwareRowDelegate::iconSize / 2, rect.center().y()};
}

// Thresholds leave room for scaling and blending at the edges: (255, 0, 0) passes, (190, 60, 60)
// does not.
bool isRed(QRgb pixel) {
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

// Whether the icon frame of `row` holds anything in the theme's blue (the symbol's glyph).
bool showsGlyph(const QImage& viewport, QListView* list, int row) {
    // A glyph consists of strokes and may leave the centre empty, so a square of 25 by 25 pixels
    // around it is searched and one matching pixel is enough.
    const QPoint centre = iconCentre(list, row);
    for (int y = centre.y() - 12; y <= centre.y() + 12; ++y)
        for (int x = centre.x() - 12; x <= centre.x() + 12; ++x) {
            const QRgb p = viewport.pixel(x, y);
            if (qBlue(p) > 200 && qRed(p) < 80 && qGreen(p) < 170)
                return true;
        }
    return false;
}

TEST(SoftwareListIcons, ARowShowsItsPictureWhenItArrivesAndOnlyThatRowIsRepainted) {
    test::SoftwareListHarness harness;
    DevServiceProcess& dev = harness.dev;
    dev.reset();
    const QString picture = QStringLiteral("/icons/list-row-red.png");
    const QString missing = QStringLiteral("/icons/list-row-missing.png");
    // The delay leaves a stretch in which the request has been made and the row still shows its
    // symbol.
    dev.setReply({.path = picture,
                  .headers = {{QStringLiteral("Content-Type"), QStringLiteral("image/png")}},
                  .body = test::pngPicture(40, 20),
                  .delayMs = 1500});
    dev.setReply({.path = missing, .status = 404, .body = test::pngPicture(4, 4)});
    QJsonObject catalog = QJsonDocument::fromJson(dev.fetch("/api/v1/software/catalog")).object();
    QJsonArray entries = catalog.value("data").toArray();
    ASSERT_EQ(entries.size(), 3);
    const QString urls[] = {dev.origin() + picture, dev.origin() + missing, QString()};
    for (int i = 0; i < 3; ++i) {
        // JSON values are copied out of their containers, so the changed entry goes back into the
        // array and the array back into the catalog. The other fields stay as the service sent
        // them.
        QJsonObject entry = entries[i].toObject();
        entry["iconURL"] = urls[i];
        entries[i] = entry;
    }
    catalog["data"] = entries;
    dev.setReply(
        {.path = "/api/v1/software/catalog", .body = QJsonDocument(catalog).toJson(QJsonDocument::Compact)});

    auto view = std::make_unique<SoftwareListView>(harness.services());
    view->resize(900, 600);
    view->show();
    ASSERT_TRUE(test::waitUntil([&] { return view->rowIds().size() == 3; }));
    QListView* list = view->list();
    PaintRecorder recorder(list->viewport());
    ASSERT_TRUE(test::waitUntil([&] { return dev.requests(picture).size() == 1; }));
    // The first paint is over; from here on the list has nothing to draw anew but the picture.
    test::spin(300ms);
    recorder.recording = true;
    const QImage loading = recorder.grab(list->viewport());
    EXPECT_FALSE(isRed(loading.pixel(iconCentre(list, 0))));
    EXPECT_TRUE(showsGlyph(loading, list, 0));

    ASSERT_TRUE(
        test::waitUntil([&] { return isRed(recorder.grab(list->viewport()).pixel(iconCentre(list, 0))); }));
    // Leaves time for a late repaint of another row to be recorded as well.
    test::spin(200ms);
    recorder.recording = false;
    const QRect row0 = list->visualRect(list->model()->index(0, 0));
    bool repainted = false;
    for (const QRect& region : recorder.regions) {
        SCOPED_TRACE(testing::Message()
                     << region.x() << "," << region.y() << " " << region.width() << "x" << region.height());
        // contains() and not intersects(): a region that covers row 0 and also reaches into row 1
        // has to fail.
        EXPECT_TRUE(row0.contains(region));
        repainted = repainted || region.intersects(row0);
    }
    // The loop alone would pass with no regions at all; this demands that row 0 really was
    // repainted.
    EXPECT_TRUE(repainted);

    // The missing picture and the row without an address keep their symbols.
    const QImage loaded = list->viewport()->grab().toImage();
    EXPECT_TRUE(showsGlyph(loaded, list, 1));
    EXPECT_TRUE(showsGlyph(loaded, list, 2));
    EXPECT_EQ(dev.requests(picture).size(), 1);
    EXPECT_EQ(dev.requests(missing).size(), 1);
    view->grab().save(test::screenshotPath(QStringLiteral("software-list-icons.png")));

    // The controller may outlive the view, so the test waits for its end before the harness with
    // its services is destroyed.
    std::weak_ptr<SoftwareListViewModel> controller = view->viewModel();
    view.reset();
    test::waitUntil([&] { return controller.expired(); }, std::chrono::seconds(20));
}

TEST(SoftwareListIcons, OnlyTheRowsOnScreenAskForTheirPictures) {
    DevServiceProcess& dev = DevServiceProcess::shared();
    QList<AISoftwarePtr> items;
    constexpr int count = 20000;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        SoftwareCatalogEntry e;
        e.id = QStringLiteral("p%1").arg(i);
        e.name = QStringLiteral("Program %1").arg(i);
        e.iconName = QStringLiteral("cpu");
        // Each item has an address of its own, so a logged request tells which row asked.
        e.iconURL = dev.origin() + QStringLiteral("/icons/many/%1.png").arg(i);
        items.append(std::make_shared<AISoftware>(e));
    }
    SoftwareListModel model;
    model.setItems(items);
    QListView list;
    // With uniform sizes the view measures one item and need not ask for the size of all 20000.
    list.setUniformItemSizes(true);
    list.setItemDelegate(new SoftwareRowDelegate(&list));
    list.setModel(&model);
    list.resize(300, 600);
    list.show();
    const int rowHeight = list.visualRect(model.index(0)).height();
    ASSERT_GT(rowHeight, 0);
    // The extra row is the one cut off at the lower edge: at a height of 44, 600 / 44 gives 13
    // whole rows, and 14 are in view.
    const int shown = 600 / rowHeight + 1;
    const auto asked = [&] {
        int n = 0;
        // The service is shared, so requests for other paths are left out; each match adds 1
        // because the bool converts to an int.
        for (const DevServiceProcess::Request& r : dev.requests())
            n += r.path.startsWith(QStringLiteral("/icons/many/"));
        return n;
    };
    // One row fewer is enough, because the frame can make the viewport lower than the 600 pixels
    // of the list.
    ASSERT_TRUE(test::waitUntil([&] { return asked() >= shown - 1; }));
    // The upper bound means something only once surplus requests have had time to come in.
    test::spin(300ms);
    EXPECT_LE(asked(), shown);
    EXPECT_TRUE(dev.requests(QStringLiteral("/icons/many/0.png")).size() == 1);
    EXPECT_TRUE(dev.requests(QStringLiteral("/icons/many/%1.png").arg(count - 1)).isEmpty());
}

} // namespace
} // namespace kavoro
