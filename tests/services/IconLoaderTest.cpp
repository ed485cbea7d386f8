/*
 * Checks how icon addresses become URLs, how pictures are loaded and kept, and how list models
 * learn that one has arrived. Requests go to a local dev service whose delayed replies hold a load
 * open while the test asks again, resets a model or destroys one. Reading a model's icon role
 * starts the load; the loader later emits finished, and the model answers with dataChanged for the
 * rows that asked. Both arrive through the event loop, so the tests wait or spin before they look.
 */
#include "services/IconLoader.h"

#include "support/DevServiceProcess.h"
#include "support/TestSupport.h"
#include "viewmodels/SoftwareListModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <cstring>
#include <new>

namespace kavoro {
namespace {

using test::DevServiceProcess;
using namespace std::chrono_literals;

// The dev service with pictures to serve: a good one (after `delayMs`), a missing one and a
// body that is no picture.
DevServiceProcess& servePictures(int delayMs = 0) {
    DevServiceProcess& dev = DevServiceProcess::shared();
    dev.setReply({.path = QStringLiteral("/icons/ok.png"),
                  .headers = {{QStringLiteral("Content-Type"), QStringLiteral("image/png")}},
                  .body = test::pngPicture(40, 20),
                  .delayMs = delayMs});
    // The body is a valid picture, so a failure here can only come from the 404 status, not from
    // decoding.
    dev.setReply(
        {.path = QStringLiteral("/icons/missing.png"), .status = 404, .body = test::pngPicture(4, 4)});
    dev.setReply({.path = QStringLiteral("/icons/text.png"), .body = "not a picture"});
    return dev;
}

AISoftwarePtr item(const QString& id, const QString& iconURL) {
    SoftwareCatalogEntry e;
    e.id = id;
    e.name = id;
    e.iconName = QStringLiteral("cpu");
    e.iconURL = iconURL;
    return std::make_shared<AISoftware>(e);
}

// Reading the role is what a view does when it paints, so this call also makes the model ask for a
// picture it does not have yet. A null image means there is none so far.
QImage iconOf(const QAbstractItemModel& model, int row) {
    return model.index(row, 0).data(SoftwareListModel::iconRole).value<QImage>();
}

// Returns the reported rows in signal order and checks that each signal covers a single row and
// names the icon role alone. It uses EXPECT because ASSERT cannot be used in a function that
// returns a value.
QList<int> changedRows(const QSignalSpy& spy) {
    QList<int> rows;
    for (const QList<QVariant>& call : spy) {
        EXPECT_EQ(call[0].toModelIndex().row(), call[1].toModelIndex().row());
        EXPECT_EQ(call[2].value<QList<int>>(), QList<int>{SoftwareListModel::iconRole});
        rows << call[0].toModelIndex().row();
    }
    return rows;
}

TEST(IconLoader, FullURL) {
    struct Case {
        const char* name;
        QString iconURL;
        QString origin;
        std::optional<QString> url;
    };
    const QString origin = QStringLiteral("https://api.example.com");
    const Case cases[] = {
        {"empty: none", QString(), origin, std::nullopt},
        {"path on the origin", QStringLiteral("/icons/a.png"), origin,
         QStringLiteral("https://api.example.com/icons/a.png")},
        {"trailing slash of the origin dropped", QStringLiteral("/a.png"), origin + QStringLiteral("/"),
         QStringLiteral("https://api.example.com/a.png")},
        {"absolute https unchanged", QStringLiteral("https://cdn.example.org/x.png?v=2"), origin,
         QStringLiteral("https://cdn.example.org/x.png?v=2")},
        {"absolute http unchanged", QStringLiteral("http://cdn.example.org/x.png"), origin,
         QStringLiteral("http://cdn.example.org/x.png")},
        {"capital scheme is appended like a path", QStringLiteral("HTTPS://cdn.example.org/x.png"), origin,
         QStringLiteral("https://api.example.comHTTPS://cdn.example.org/x.png")},
        {"no slash: glued to the host", QStringLiteral("icons/a.png"), origin,
         QStringLiteral("https://api.example.comicons/a.png")},
        {"unparsable", QStringLiteral("http://exa mple.com/a b"), origin, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto url = IconLoader::fullURL(c.iconURL, c.origin);
        ASSERT_EQ(url.has_value(), c.url.has_value());
        if (url) {
            // The expected text goes through QUrl as well, because QUrl normalises what it parses,
            // for instance by lower-casing the host.
            EXPECT_EQ(url->toString(), QUrl(*c.url).toString());
        }
        EXPECT_EQ(IconLoader(c.origin).urlOf(c.iconURL), url);
    }
}

TEST(IconLoader, LoadsARelativeAddressOnceAndKeepsThePicture) {
    // The delay of 200 ms keeps the first load open while the second is asked for and the loading
    // state is checked.
    DevServiceProcess& dev = servePictures(200);
    IconLoader loader(dev.origin() + QStringLiteral("/"));
    const std::optional<QUrl> url = loader.urlOf(QStringLiteral("/icons/ok.png"));
    ASSERT_TRUE(url);
    QSignalSpy finished(&loader, &IconLoader::finished);
    loader.load(*url);
    loader.load(*url); // asked again meanwhile: the same load
    EXPECT_TRUE(loader.isLoading(*url));
    EXPECT_TRUE(loader.cached(*url).isNull());
    ASSERT_TRUE(test::waitUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(finished[0][0].toUrl(), *url);
    EXPECT_TRUE(finished[0][1].toBool());
    EXPECT_FALSE(loader.isLoading(*url));
    const QImage picture = loader.cached(*url);
    EXPECT_EQ(picture.size(), QSize(40, 20));
    EXPECT_EQ(picture.devicePixelRatio(), 1.0);
    // The pixel in the middle of the 40 by 20 picture shows that real content was decoded, not
    // just an image of the right size.
    EXPECT_EQ(picture.pixelColor(20, 10), QColor(Qt::red));

    // A cache hit: no second request, no second signal.
    loader.load(*url);
    // Signals arrive through the event loop, so a wrong second load would only show after some
    // time has passed.
    test::spin(300ms);
    EXPECT_EQ(finished.size(), 1);
    const QList<DevServiceProcess::Request> requests = dev.requests(QStringLiteral("/icons/ok.png"));
    ASSERT_EQ(requests.size(), 1);
    // Pictures may come from other hosts, so the request must not carry the session's
    // authorization.
    EXPECT_FALSE(requests[0].headers.contains(QStringLiteral("authorization")));
}

TEST(IconLoader, AFailedLoadKeepsNothing) {
    DevServiceProcess& dev = servePictures();
    QTcpServer closed;
    // Listening and then closing yields a port number that nobody serves, so the last address
    // fails on connecting rather than with a reply.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/icons/ok.png").arg(closed.serverPort());
    closed.close();
    IconLoader loader(dev.origin());
    // The addresses fail in different ways: an error status with a good picture, a good status
    // with a body that cannot be decoded, a path that was given no reply here, and a refused
    // connection. All must end in one finished signal with false.
    for (const QString& iconURL : {QStringLiteral("/icons/missing.png"), QStringLiteral("/icons/text.png"),
                                   QStringLiteral("/icons/unknown.png"), refused}) {
        SCOPED_TRACE(iconURL.toStdString());
        const QUrl url = *loader.urlOf(iconURL);
        QSignalSpy finished(&loader, &IconLoader::finished);
        loader.load(url);
        ASSERT_TRUE(test::waitUntil([&] { return finished.size() == 1; }));
        EXPECT_FALSE(finished[0][1].toBool());
        EXPECT_TRUE(loader.cached(url).isNull());
        EXPECT_FALSE(loader.isLoading(url));
    }
    // The failed load sent a single request, so the loader does not retry by itself.
    EXPECT_EQ(dev.requests(QStringLiteral("/icons/missing.png")).size(), 1);
}

TEST(IconLoader, DecodesOffTheMainThread) {
    DevServiceProcess& dev = DevServiceProcess::shared();
    // A picture whose decoding takes a while, here and then in the loader.
    const QByteArray big = test::pngPicture(4000, 4000);
    // The bound is measured on the machine running the test, since a fixed number of milliseconds
    // would be too strict on one computer and too loose on another.
    QElapsedTimer timer;
    timer.start();
    ASSERT_FALSE(QImage::fromData(big).isNull());
    const qint64 decodeMs = timer.elapsed();
    dev.setReply({.path = QStringLiteral("/icons/big.png"), .body = big});
    IconLoader loader(dev.origin());
    QSignalSpy finished(&loader, &IconLoader::finished);
    loader.load(*loader.urlOf(QStringLiteral("/icons/big.png")));
    // The main thread goes on meanwhile: its longest pause stays well below one decoding.
    qint64 longestPause = 0;
    timer.restart();
    QElapsedTimer all;
    all.start();
    // The limit of 20 seconds ends the loop if the signal never comes; the size check below then
    // fails instead of the test hanging.
    while (finished.isEmpty() && all.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // restart() returns the time since the previous round and begins the next, so the maximum
        // is the longest stretch in which the main thread could not go on. If decoding takes 400
        // ms, one stretch of 200 ms already fails the test.
        longestPause = std::max(longestPause, timer.restart());
    }
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished[0][1].toBool());
    EXPECT_EQ(loader.cached(finished[0][0].toUrl()).size(), QSize(4000, 4000));
    EXPECT_LT(longestPause, decodeMs / 2) << "decoding took " << decodeMs << " ms";
}

TEST(IconLoader, TheModelReportsTheOneRowWhosePictureArrived) {
    DevServiceProcess& dev = servePictures(300);
    IconLoader loader(dev.origin());
    SoftwareListModel model(loader);
    // The last item's full address resolves to the same URL as the first item's path, so both rows
    // share one picture in the loader.
    const QList<AISoftwarePtr> items = {item("ok", "/icons/ok.png"), item("missing", "/icons/missing.png"),
                                        item("none", QString()), item("text", "/icons/text.png"),
                                        item("later", dev.origin() + "/icons/ok.png")};
    model.setItems(items);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Row 4 is left out on purpose: it must not be reported, because it has not asked for its
    // picture.
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(iconOf(model, row).isNull()) << row;
    // Painted again meanwhile: still one load.
    EXPECT_TRUE(iconOf(model, 0).isNull());

    ASSERT_TRUE(test::waitUntil([&] { return changed.size() == 1; }));
    // Gives the failed loads, and any surplus signal for row 0, time to show up before the rows
    // are compared.
    test::spin(300ms);
    EXPECT_EQ(changedRows(changed), QList<int>{0});
    EXPECT_EQ(iconOf(model, 0).size(), QSize(40, 20));
    // The row never read has not been reported; read now, it has the picture at once.
    EXPECT_EQ(iconOf(model, 4).size(), QSize(40, 20));
    for (const int row : {1, 2, 3}) {
        SCOPED_TRACE(row);
        // A row without a picture yields an invalid variant, not a null image wrapped in a valid
        // one.
        EXPECT_FALSE(model.index(row).data(SoftwareListModel::iconRole).isValid());
    }
    test::spin(200ms);
    EXPECT_EQ(changed.size(), 1);
    // One request each; a failed address is not asked for again by the same list.
    for (const char* path : {"/icons/ok.png", "/icons/missing.png", "/icons/text.png"})
        EXPECT_EQ(dev.requests(QString::fromLatin1(path)).size(), 1) << path;
    // Five rows lead to three requests: rows 0 and 4 share an address, and row 2 has none.
    EXPECT_EQ(dev.requests().size(), 3) << "no request for the row without an address";
    EXPECT_EQ(model.roleNames().value(SoftwareListModel::iconRole), QByteArray("icon"));
}

TEST(IconLoader, ModelsAskingMeanwhileShareOneLoadAndAResetForgetsOldRows) {
    DevServiceProcess& dev = servePictures(300);
    IconLoader loader(dev.origin());
    SoftwareListModel first(loader);
    SoftwareListModel second(loader);
    SoftwareListModel renumbered(loader);
    first.setItems({item("a", "/icons/ok.png")});
    second.setItems({item("b", QString()), item("c", "/icons/ok.png")});
    renumbered.setItems({item("d", "/icons/ok.png"), item("e", QString())});
    QSignalSpy firstChanged(&first, &QAbstractItemModel::dataChanged);
    QSignalSpy secondChanged(&second, &QAbstractItemModel::dataChanged);
    QSignalSpy renumberedChanged(&renumbered, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(iconOf(first, 0).isNull());
    EXPECT_TRUE(iconOf(second, 1).isNull());
    EXPECT_TRUE(iconOf(renumbered, 0).isNull());
    // A new list before the picture arrives: its row 0 has not asked.
    renumbered.setItems({item("e", QString()), item("d", "/icons/ok.png")});

    ASSERT_TRUE(test::waitUntil([&] { return firstChanged.size() == 1 && secondChanged.size() == 1; }));
    test::spin(200ms);
    EXPECT_EQ(changedRows(firstChanged), QList<int>{0});
    EXPECT_EQ(changedRows(secondChanged), QList<int>{1});
    // No report is due, since no row of the new list has asked. The read below then finds the
    // picture already in the loader and needs no wait.
    EXPECT_EQ(renumberedChanged.size(), 0);
    EXPECT_FALSE(iconOf(renumbered, 1).isNull());
    EXPECT_EQ(dev.requests(QStringLiteral("/icons/ok.png")).size(), 1);
}

TEST(IconLoader, AModelDeletedBeforeTheReplyIsNotTouched) {
    DevServiceProcess& dev = servePictures(300);
    IconLoader loader(dev.origin());
    // The model's memory is overwritten once it is gone, so any late use of it fails loudly.
    alignas(SoftwareListModel) std::byte storage[sizeof(SoftwareListModel)];
    // Placement new keeps the memory in the test's hands after the model is gone; with an ordinary
    // delete, overwriting it would itself be an error.
    auto* model = new (storage) SoftwareListModel(loader);
    model->setItems({item("a", "/icons/ok.png"), item("b", "/icons/missing.png")});
    EXPECT_TRUE(iconOf(*model, 0).isNull());
    EXPECT_TRUE(iconOf(*model, 1).isNull());
    // Nothing else runs the destructor of an object built in raw storage. It runs while both loads
    // are still open, and only then may the bytes be overwritten.
    model->~SoftwareListModel();
    std::memset(storage, 0xA5, sizeof storage);

    // No event loop has run since the two reads started the loads, so a spy attached this late
    // still sees both of them finish.
    QSignalSpy finished(&loader, &IconLoader::finished);
    ASSERT_TRUE(test::waitUntil([&] { return finished.size() == 2; }));
    test::spin(100ms);
    // The loader goes on serving others.
    SoftwareListModel later(loader);
    later.setItems({item("a", "/icons/ok.png")});
    // The load outlived the model that started it and its picture was kept, so a new model has it
    // at the first read and the request count stays at one.
    EXPECT_EQ(iconOf(later, 0).size(), QSize(40, 20));
    EXPECT_EQ(dev.requests(QStringLiteral("/icons/ok.png")).size(), 1);
}

} // namespace
} // namespace kavoro
