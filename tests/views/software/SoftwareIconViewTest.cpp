/*
 * Checks an icon widget that shows a symbol until its picture has arrived, and keeps the symbol
 * when no usable picture comes. The dev service is given three replies first: a delayed picture, a
 * 404 and a body that is no image. Views are then made on those addresses, and views of the same
 * address have to share one request.
 */
#include "views/software/SoftwareIconView.h"

#include "support/DevServiceProcess.h"
#include "support/TestSupport.h"
#include "support/UiTestSupport.h"
#include "views/components/SymbolLabel.h"

#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kavoro {
namespace {

TEST(SoftwareIconView, LoadsOnceShowsSymbolUntilThenAndOnFailure) {
    test::DevServiceProcess& dev = test::DevServiceProcess::shared();
    dev.reset();
    test::DevServiceProcess::Reply picture;
    picture.path = QStringLiteral("/icons/ok.png");
    picture.headers.insert(QStringLiteral("Content-Type"), QStringLiteral("image/png"));
    picture.body = test::pngPicture(40, 20);
    // Holds the picture back long enough for the loading state to be checked right after the first
    // view is shown.
    picture.delayMs = 300;
    dev.setReply(picture);
    test::DevServiceProcess::Reply missing;
    missing.path = QStringLiteral("/icons/missing.png");
    missing.status = 404;
    // The body is a valid picture, so the 404 status alone has to be the reason for refusing it.
    missing.body = test::pngPicture(4, 4);
    dev.setReply(missing);
    test::DevServiceProcess::Reply text;
    text.path = QStringLiteral("/icons/text.png");
    text.body = "not a picture";
    dev.setReply(text);

    {
        SoftwareIconView none(QString(), QStringLiteral("cpu"), 28);
        EXPECT_FALSE(none.url());
        EXPECT_FALSE(none.showsPicture());
        // The symbol takes 55 percent of the side: 28 × 0.55 = 15.4, and 64 × 0.55 = 35.2 for the
        // larger view below.
        EXPECT_DOUBLE_EQ(none.symbolPointSize(), 15.4);
        EXPECT_EQ(none.symbol()->symbolName(), QStringLiteral("cpu"));
    }
    EXPECT_DOUBLE_EQ(SoftwareIconView(QString(), QStringLiteral("cpu"), 64).symbolPointSize(), 35.2);

    const QString ok = dev.origin() + QStringLiteral("/icons/ok.png");
    SoftwareIconView first(ok, QStringLiteral("cpu"), 64);
    // Made while the first view is still waiting for the same address, so sharing has to cover a
    // request under way as well as a finished one.
    SoftwareIconView second(ok, QStringLiteral("cpu"), 28);
    first.resize(64, 64);
    first.show();
    EXPECT_FALSE(first.showsPicture()); // loading: the symbol
    EXPECT_TRUE(first.symbol()->isVisibleTo(&first));
    QSignalSpy done(&second, &SoftwareIconView::loadFinished);
    EXPECT_TRUE(test::waitUntil([&] { return first.showsPicture() && second.showsPicture(); }));
    EXPECT_FALSE(first.symbol()->isVisibleTo(&first));
    first.grab().save(test::screenshotPath(QStringLiteral("software-icon-picture.png")));
    // A view made later takes the picture at once; one request served all three.
    SoftwareIconView third(ok, QStringLiteral("cpu"), 28);
    EXPECT_TRUE(third.showsPicture());
    EXPECT_EQ(dev.requests(QStringLiteral("/icons/ok.png")).size(), 1);
    const auto request = dev.requests(QStringLiteral("/icons/ok.png")).first();
    // A picture is fetched without the login's authorization header.
    EXPECT_FALSE(request.headers.contains(QStringLiteral("authorization")));

    for (const char* path : {"/icons/missing.png", "/icons/text.png"}) {
        SCOPED_TRACE(path);
        SoftwareIconView failing(dev.origin() + QString::fromLatin1(path), QStringLiteral("cube.box"), 28);
        // Attached right after construction, before the event loop runs again, so an asynchronous
        // end of loading is not missed.
        QSignalSpy finished(&failing, &SoftwareIconView::loadFinished);
        ASSERT_TRUE(test::waitUntil([&] { return finished.size() == 1; }));
        // The signal's first argument tells success; a bad status and an undecodable body both
        // have to report false.
        EXPECT_FALSE(finished.first().first().toBool());
        EXPECT_FALSE(failing.showsPicture());
        EXPECT_TRUE(failing.symbol()->isVisibleTo(&failing));
    }
}

} // namespace
} // namespace kavoro
