/*
 * Checks when a bundle's signed manifest is accepted, alone through verify() and against the
 * installed bundle through satisfiesRequirementOf(). The fixture makes a temporary directory, a
 * key and a signed running bundle for each test. The parameterized cases then build a new bundle
 * and alter it, or replace the running bundle's manifest with one that repeats a key. Order
 * matters throughout: a change made after signing leaves the manifest describing the earlier
 * state.
 */
#include "platform/CodeSignature.h"
#include "support/UpdateFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace kavoro {
namespace {

using test::BundleSpec;

// ASSERT macros need a void function, and a failure returns only from this helper, not from the
// calling test. The file is flushed and closed when it goes out of scope, before the caller goes
// on to verify.
void append(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

// Creates absent parent directories, and WriteOnly truncates, so the same helper both adds new
// files and replaces an existing manifest.
void writeNew(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class CodeSignatureTest : public testing::Test {
protected:
    // The running bundle is signed with the same key that the cases receive, so signing a new
    // bundle with it means the same signer.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        key = test::makeSigningKey();
        running = test::makeBundle(dir.filePath(QStringLiteral("installed")));
        test::signBundle(running, key);
    }

    QTemporaryDir dir;
    QByteArray key;
    QString running;
};

TEST_F(CodeSignatureTest, ASignedBundleNamesItsIdentifierAndKey) {
    const auto identity = CodeSignature::verify(running);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->identifier, QStringLiteral("com.kavoro.app"));
    EXPECT_EQ(identity->publicKey.size(), 32);
}

TEST_F(CodeSignatureTest, SigningAgainReplacesTheManifest) {
    append(running + QStringLiteral("/Contents/Resources/readme.txt"), "more\n");
    // Proves that the edit broke the signature; without this the last check could pass on the old
    // manifest.
    ASSERT_FALSE(CodeSignature::verify(running));
    test::signBundle(running, key);
    EXPECT_TRUE(CodeSignature::verify(running));
}

TEST_F(CodeSignatureTest, SigningRefusesABundleWithoutIdentifier) {
    const QString bundle =
        test::makeBundle(dir.filePath(QStringLiteral("noid")), BundleSpec{.identifier = {}});
    // Each of the two calls has a single cause for failing: here the key is good and the
    // identifier is absent, below the bundle is good and the key is not.
    EXPECT_THROW(test::signBundle(bundle, key), std::exception);
    EXPECT_THROW(test::signBundle(running, "not a key"), std::exception);
}

struct RequirementCase {
    const char* name;
    // Receives the freshly built, still unsigned bundle and the fixture's key, and leaves the
    // bundle in the state to be judged.
    std::function<void(const QString& bundle, const QByteArray& key)> prepare; // signs, changes
    bool accepted;
};

// Takes the key and the running bundle from the fixture, so each case starts from a new signed
// installation.
class CodeSignatureRequirementTest : public CodeSignatureTest,
                                     public testing::WithParamInterface<RequirementCase> {};

TEST_P(CodeSignatureRequirementTest, NewBundleAgainstTheRunningOne) {
    const RequirementCase& c = GetParam();
    SCOPED_TRACE(c.name);
    const QString bundle =
        test::makeBundle(dir.filePath(QStringLiteral("new")), BundleSpec{.version = "2.0.0"});
    c.prepare(bundle, key);
    EXPECT_EQ(CodeSignature::satisfiesRequirementOf(bundle, running), c.accepted);
}

const RequirementCase requirementCases[] = {
    {"valid", [](const QString& b, const QByteArray& k) { test::signBundle(b, k); }, true},
    {"unsigned", [](const QString&, const QByteArray&) {}, false},
    {"other signer", [](const QString& b, const QByteArray&) { test::signBundle(b, test::makeSigningKey()); },
     false},
    {"one file changed",
     [](const QString& b, const QByteArray& k) {
         // Signs before changing, as the other damaging rows do; signing last would simply record
         // the new content.
         test::signBundle(b, k);
         append(b + QStringLiteral("/Contents/MacOS/Kavoro"), "rm -rf ~\n");
     },
     false},
    {"one file removed",
     [](const QString& b, const QByteArray& k) {
         test::signBundle(b, k);
         QFile::remove(b + QStringLiteral("/Contents/Resources/readme.txt"));
     },
     false},
    {"extra catalog file",
     [](const QString& b, const QByteArray& k) {
         // The check works in both directions: a listed file may not be absent, and a file that is
         // not listed may not be present.
         test::signBundle(b, k);
         writeNew(b + QStringLiteral("/Contents/Resources/SoftwareCatalog.json"), "[]");
     },
     false},
    {"extra empty directory",
     [](const QString& b, const QByteArray& k) {
         // Accepted, because the manifest lists files and an empty directory adds none.
         test::signBundle(b, k);
         QDir().mkpath(b + QStringLiteral("/Contents/Resources/empty"));
     },
     true},
    {"link inside, signed while absent",
     [](const QString& b, const QByteArray& k) {
         // The link is made after signing, so the manifest has no entry for it.
         test::signBundle(b, k);
         ::symlink("/etc/passwd",
                   QFile::encodeName(b + QStringLiteral("/Contents/Resources/link")).constData());
     },
     false},
    {"listed file replaced by a link to the same content",
     [](const QString& b, const QByteArray& k) {
         test::signBundle(b, k);
         const QString readme = b + QStringLiteral("/Contents/Resources/readme.txt");
         // The file has to be moved away first, since a link cannot be created over an existing
         // name. Reading through the link gives the same content and so the same digest, which
         // means that the refusal must rest on the entry being a link.
         QFile::rename(readme, b + QStringLiteral("/../readme.txt"));
         ::symlink(QFile::encodeName(b + QStringLiteral("/../readme.txt")).constData(),
                   QFile::encodeName(readme).constData());
     },
     false},
    {"special file inside",
     [](const QString& b, const QByteArray& k) {
         // A named pipe has no content to digest, and opening one for reading normally blocks
         // until a writer appears, so it has to be recognized by its kind.
         test::signBundle(b, k);
         ::mkfifo(QFile::encodeName(b + QStringLiteral("/Contents/Resources/pipe")).constData(), 0600);
     },
     false},
    {"manifest removed",
     [](const QString& b, const QByteArray& k) {
         test::signBundle(b, k);
         QFile::remove(b + QStringLiteral("/Contents/_CodeSignature/manifest.json"));
     },
     false},
    {"manifest signature broken",
     [](const QString& b, const QByteArray& k) {
         test::signBundle(b, k);
         const QString path = b + QStringLiteral("/Contents/_CodeSignature/manifest.json");
         QFile file(path);
         file.open(QIODevice::ReadOnly);
         QByteArray text = file.readAll();
         file.close();
         // The searched text is 14 characters long, so the index lands on the first character of
         // the signature itself. This relies on the manifest having one space after the colon.
         const qsizetype at = text.indexOf("\"signature\": \"") + 14;
         // Picks B if the character is already A, so the text always changes, while its length and
         // the JSON around it stay intact.
         text[at] = text[at] == 'A' ? 'B' : 'A';
         writeNew(path, text);
     },
     false},
    {"manifest not JSON",
     [](const QString& b, const QByteArray& k) {
         test::signBundle(b, k);
         writeNew(b + QStringLiteral("/Contents/_CodeSignature/manifest.json"), "{\"payload\": ");
     },
     false},
    {"manifest fields of the wrong kind",
     [](const QString& b, const QByteArray& k) {
         test::signBundle(b, k);
         // Well-formed JSON this time, with a number and an array where the manifest holds
         // strings.
         writeNew(b + QStringLiteral("/Contents/_CodeSignature/manifest.json"),
                  R"({"payload": 7, "signature": ["a"]})");
     },
     false},
    {"manifest is a directory",
     [](const QString& b, const QByteArray& k) {
         test::signBundle(b, k);
         const QString manifest = b + QStringLiteral("/Contents/_CodeSignature/manifest.json");
         // The file must go first, as a directory cannot be created under a name that is taken.
         QFile::remove(manifest);
         QDir().mkpath(manifest);
     },
     false},
    {"other identifier, same signer",
     [](const QString& b, const QByteArray& k) {
         // The caller goes on to check path b, so the bundle is removed and built again under the
         // same parent. It is signed with the right key, which leaves the identifier as the reason
         // for refusal.
         QDir(b).removeRecursively();
         const QString other =
             test::makeBundle(QFileInfo(b).absolutePath(), BundleSpec{.identifier = "com.other.app"});
         test::signBundle(other, k);
     },
     false},
    {"bundle path is a link to a signed bundle",
     [](const QString& b, const QByteArray& k) {
         test::signBundle(b, k);
         // The bundle behind the link is intact and correctly signed; what fails is that the given
         // path is itself a link.
         QFile::rename(b, b + QStringLiteral(".real"));
         ::symlink(QFile::encodeName(b + QStringLiteral(".real")).constData(),
                   QFile::encodeName(b).constData());
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Cases, CodeSignatureRequirementTest, testing::ValuesIn(requirementCases));

// A manifest signed with the right key whose payload (or the manifest itself) names a key
// twice, the true value last: the JSON reader keeps the last one, so only a refusal of
// duplicates tells these from the signed bundle.
struct DuplicateCase {
    const char* name;
    // Builds the complete manifest text from the running bundle's payload and the key.
    std::function<QByteArray(const QByteArray& payload, const QByteArray& key)> manifest;
};

class CodeSignatureDuplicateTest : public CodeSignatureTest,
                                   public testing::WithParamInterface<DuplicateCase> {};

// The manifest stores its payload as Base64 text inside JSON; decoding it gives back bytes that a
// case can edit and sign again.
QByteArray payloadOfManifest(const QString& bundle) {
    QFile file(bundle + QStringLiteral("/Contents/_CodeSignature/manifest.json"));
    file.open(QIODevice::ReadOnly);
    return QByteArray::fromBase64(
        QJsonDocument::fromJson(file.readAll()).object().value("payload").toString().toLatin1());
}

// The payload with `entry` inserted first into its file list.
QByteArray withFirstFile(QByteArray payload, const QByteArray& entry) {
    // Inserts right after the opening brace, followed by a comma, so the list must already have an
    // entry. The payload is taken by value and the caller's copy stays unchanged.
    const QByteArray files = "\"files\":{";
    return payload.insert(payload.indexOf(files) + files.size(), entry + ",");
}

const QByteArray wrongDigest = QByteArray(64, 'a');

TEST_P(CodeSignatureDuplicateTest, IsRefused) {
    const DuplicateCase& c = GetParam();
    SCOPED_TRACE(c.name);
    const QByteArray payload = payloadOfManifest(running);
    // The file cases repeat this name. If the payload did not list it, their extra entry would be
    // an unknown file instead of a duplicate and would be refused for another reason.
    ASSERT_TRUE(payload.contains("Contents/Resources/readme.txt"));
    // The same payload signed again verifies: what is refused is the duplicate alone.
    writeNew(running + QStringLiteral("/Contents/_CodeSignature/manifest.json"),
             CodeSignature::signedManifest(payload, key));
    ASSERT_TRUE(CodeSignature::verify(running));
    writeNew(running + QStringLiteral("/Contents/_CodeSignature/manifest.json"), c.manifest(payload, key));
    EXPECT_FALSE(CodeSignature::verify(running));
}

const DuplicateCase duplicateCases[] = {
    {"a file listed twice",
     [](const QByteArray& p, const QByteArray& k) {
         return CodeSignature::signedManifest(
             withFirstFile(p, "\"Contents/Resources/readme.txt\":\"" + wrongDigest + "\""), k);
     }},
    {"a file listed twice, once with an escaped name",
     [](const QByteArray& p, const QByteArray& k) {
         // The escapes stand for a slash and a dot, so this spells the same name in different
         // bytes. Duplicates therefore have to be compared after unescaping.
         return CodeSignature::signedManifest(
             withFirstFile(p, "\"Contents\\/Resources/readme\\u002etxt\":\"" + wrongDigest + "\""), k);
     }},
    {"the identifier twice",
     [](const QByteArray& p, const QByteArray& k) {
         QByteArray twice = p;
         // Position 1 is just behind the payload's opening brace, so the other identifier comes
         // before the true one.
         return CodeSignature::signedManifest(twice.insert(1, "\"identifier\":\"com.other.app\","), k);
     }},
    {"the signature twice in the manifest",
     [](const QByteArray& p, const QByteArray& k) {
         QByteArray manifest = CodeSignature::signedManifest(p, k);
         // Added after signing, to the outer object. The payload and its signature are unchanged,
         // so only the repeated key in the manifest can cause the refusal.
         return manifest.insert(manifest.indexOf('{') + 1, "\"signature\": \"AAAA\",");
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, CodeSignatureDuplicateTest, testing::ValuesIn(duplicateCases));

TEST_F(CodeSignatureTest, AnUnsignedRunningBundleAcceptsNothing) {
    const QString unsignedRunning = test::makeBundle(dir.filePath(QStringLiteral("unsigned-installed")));
    const QString bundle = test::makeBundle(dir.filePath(QStringLiteral("new")));
    // The new bundle is properly signed, so both refusals come from the running side: one bundle
    // without a signature, one path that does not exist.
    test::signBundle(bundle, key);
    EXPECT_FALSE(CodeSignature::satisfiesRequirementOf(bundle, unsignedRunning));
    EXPECT_FALSE(CodeSignature::satisfiesRequirementOf(bundle, dir.filePath(QStringLiteral("missing.app"))));
}

TEST_F(CodeSignatureTest, TheBuiltBundleIsSigned) {
    // The macro must expand to a string literal, as QStringLiteral requires, and the bundle it
    // names has to be built and signed before this test runs.
    const auto identity = CodeSignature::verify(QStringLiteral(KAVORO_BUILT_BUNDLE));
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->identifier, QStringLiteral("com.kavoro.app"));
}

} // namespace
} // namespace kavoro
