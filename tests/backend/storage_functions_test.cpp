/*
 * Drives the storage and functions clients, and the reader of stored KYC addresses, against the
 * fixture's fake backend. runTask carries a client call to its result or its exception, and the
 * checks then look at the outcome, at the fake's object map or at the last request in its log. The
 * log grows with each request, so tests clear it where they must prove that nothing was sent.
 * Signed links are also opened with a plain GET outside the storage client, which shows that the
 * address works by itself.
 */
#include "support/backend_fixture.h"

#include "platform/backend/backend_errors.h"
#include "platform/backend/supabase_functions.h"
#include "platform/backend/supabase_storage.h"
#include "services/kyc/kyc_documents.h"

#include <QtTest/QTest>

#include <memory>
#include <utility>

namespace {

using StorageFunctionsTest = BackendFixture;

TEST_F(StorageFunctionsTest, UploadDownloadSignRemove)
{
    const StorageBucket bucket = client().storage().from("photos");
    StorageUploadOptions options;
    options.contentType = "image/png";
    const QJsonObject up = runTask(bucket.upload("plots/a b.png", "PNGDATA", options));
    EXPECT_EQ(up.value("fullPath").toString(), "photos/plots/a b.png");
    const FakeRequest &r = m_backend.requests().last();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.header("content-type"), "image/png");
    EXPECT_EQ(r.header("x-upsert"), "false");
    EXPECT_EQ(r.header("cache-control"), "max-age=3600");
    EXPECT_EQ(r.body, "PNGDATA");
    try {
        // The name is taken by the upload above and no upsert was asked for, so the second upload
        // must be refused rather than replace the bytes.
        runTask(bucket.upload("plots/a b.png", "X"));
        ADD_FAILURE();
    } catch (const StorageException &e) {
        // The two codes differ: statusCode is text and tells of the conflict, while status() is
        // 400, so a caller that looks for a duplicate name must read statusCode.
        EXPECT_EQ(e.statusCode, "409");
        EXPECT_EQ(e.status(), 400);
    }
    runTask(bucket.update("plots/a b.png", "NEW"));
    EXPECT_EQ(m_backend.requests().last().method, "PUT");
    EXPECT_EQ(runTask(bucket.download("plots/a b.png")), "NEW");
    const QUrl signedUrl = runTask(bucket.createSignedUrl("plots/a b.png", 60));
    EXPECT_TRUE(signedUrl.toString().startsWith(m_backend.url() + "/storage/v1/object/sign/photos/plots/"));
    EXPECT_EQ(m_backend.requests().last().json().value("expiresIn").toInt(), 60);
    EXPECT_EQ(bucket.getPublicUrl("plots/a b.png").toString(QUrl::FullyEncoded),
              m_backend.url() + "/storage/v1/object/public/photos/plots/a%20b.png");
    // A name that does not exist is no error: of the two asked for, only the one removed is in the
    // result.
    EXPECT_EQ(runTask(bucket.remove({"plots/a b.png", "none.png"})).size(), 1);
    EXPECT_TRUE(m_backend.objects().isEmpty());
    EXPECT_THROW(runTask(bucket.download("plots/a b.png")), StorageException);
}

// The content type of the reply decides which field of the result is filled: json, text or bytes.
// The charset parameter after text/plain must not hinder the match. A 500 arrives as an exception
// that keeps the reply body, so the caller can still find the error code in it.
TEST_F(StorageFunctionsTest, FunctionsParsedByContentType)
{
    m_backend.onFunction("echo", [](const FakeRequest &r) { return FakeReply::json(200, r.json()); });
    m_backend.onFunction("txt", [](const FakeRequest &) { return FakeReply::text(200, "hello", "text/plain; charset=utf-8"); });
    m_backend.onFunction("pdf", [](const FakeRequest &) { return FakeReply::text(200, "%PDF", "application/pdf"); });
    m_backend.onFunction("bad", [](const FakeRequest &) { return FakeReply::json(500, QJsonObject{{"code", "WORKER_ERROR"}}); });
    EXPECT_EQ(runTask(client().functions().invoke("echo", {{"a", 1}})).json.toObject().value("a").toInt(), 1);
    EXPECT_EQ(m_backend.requests().last().path, "/functions/v1/echo");
    EXPECT_EQ(runTask(client().functions().invoke("txt")).text, "hello");
    EXPECT_EQ(runTask(client().functions().invoke("pdf")).bytes, "%PDF");
    try {
        runTask(client().functions().invoke("bad"));
        ADD_FAILURE();
    } catch (const FunctionsException &e) {
        EXPECT_EQ(e.status(), 500);
        EXPECT_TRUE(e.body.contains("WORKER_ERROR"));
    }
}

// A plain GET of an address, as a browser or the picture loader opens a link.
std::pair<int, QByteArray> fetch(SupabaseClient &client, const QUrl &address)
{
    HttpRequest request;
    request.url = address;
    std::unique_ptr<HttpReply> reply(client.http().send(request));
    // qWaitFor keeps the event loop running, without which the reply could not finish. A time-out
    // only records a failure and the function goes on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 5000)) << address.toString().toStdString();
    // A reply without an HTTP status counts as 0, which equals neither the 200 nor the 400 that
    // callers expect.
    return {reply->status().value_or(0), reply->readAll()};
}

// The storage server signs the path of the sign request after decodeURI() and checks the
// link by the path its router decodes: a name whose "+" or "," went as "%2B" / "%2C" signed
// and then failed to open (400 InvalidSignature), as every KYC document named by its phone did.
TEST_F(StorageFunctionsTest, SignedAndPublicLinksOpenWhateverTheObjectIsNamed)
{
    // The percent names catch double or missing encoding: "100%20.jpg" holds a literal "%20" that
    // must not come back as a space, and the "%" of "50%.jpg" starts no valid escape.
    const QStringList names{"ids/id_front_+254712345678_1700000000.jpg",
                            "ids/a,b.jpg",
                            "ids/a b.jpg",
                            "ids/x;y:z@w&v=u$t(1)!'*~.jpg",
                            "ids/caf\u00e9 \u00fc.jpg",
                            "ids/50%.jpg",
                            "ids/100%20.jpg",
                            "ids/[a].jpg"};
    const StorageBucket bucket = client().storage().from("kyc-documents");
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        // The content is the object's own name, so a fetched body also proves which object the
        // link opened.
        m_backend.objects().insert("kyc-documents/" + name, name.toUtf8());
        m_backend.clearRequests();
        const QUrl link = runTask(bucket.createSignedUrl(name, 60));
        // A copy, since the fetch below adds its own request to the log.
        const FakeRequest sign = m_backend.requests().last();
        EXPECT_EQ(sign.path, "/storage/v1/object/sign/kyc-documents/" + name);
        // path is compared decoded, so only rawPath shows how a character was sent: for "+" the
        // text "%2B" must not occur in it.
        for (const char kept : QByteArrayLiteral("+,;:@&=$()"))
            EXPECT_FALSE(sign.rawPath.contains(QUrl::toPercentEncoding(QString(QLatin1Char(kept))))) << sign.rawPath.toStdString();
        EXPECT_EQ(fetch(client(), link), std::make_pair(200, name.toUtf8())) << link.toString(QUrl::FullyEncoded).toStdString();
        EXPECT_EQ(FakeBackend::signedLinkClaims(link.toString()).value("url").toString(), "kyc-documents/" + name);
        EXPECT_EQ(fetch(client(), bucket.getPublicUrl(name)), std::make_pair(200, name.toUtf8()));
        // Uploads and downloads name the same object.
        runTask(bucket.update(name, "NEW"));
        EXPECT_EQ(runTask(bucket.download(name)), "NEW");
    }
}

// A link of the fake backend opens only for the path it was signed for, and only until it
// expires, as the storage server's links do.
TEST_F(StorageFunctionsTest, ASignedLinkHoldsForItsPathAndItsLifetimeOnly)
{
    // Both objects exist, so the 400 for b.pdf comes from the link and not from a missing object.
    m_backend.objects().insert("docs/a.pdf", "A");
    m_backend.objects().insert("docs/b.pdf", "B");
    const QUrl link = runTask(client().storage().from("docs").createSignedUrl("a.pdf", 60));
    EXPECT_EQ(fetch(client(), link).first, 200);
    QUrl other = link;
    // Only the path changes; the query of the signed link stays as it was.
    other.setPath(link.path().replace("a.pdf", "b.pdf"));
    EXPECT_EQ(fetch(client(), other).first, 400);
    // One second past the 60 the link was signed for, on the fixture's clock, so the test does not
    // wait.
    clock().setNow(clock().now().addSecs(61));
    EXPECT_EQ(fetch(client(), link).first, 400);
}

} // namespace

namespace {

TEST_F(StorageFunctionsTest, ObjectPathsNeverLeaveTheirBucket)
{
    const StorageBucket bucket = client().storage().from("kyc-documents");
    // Dot segments are refused, not resolved: "a/./b.jpg" would stay inside the bucket and is
    // still turned down. "///" has no name left once its slashes are dropped.
    const QStringList refused{"../exporter-compliance-documents/contract.pdf",
                              "a/../../other/x.pdf",
                              "./id.jpg",
                              "a/./b.jpg",
                              "a/..",
                              "..",
                              "",
                              "///"};
    for (const QString &path : refused) {
        // Cleared once for each path, so the check after the loop covers all five calls.
        m_backend.clearRequests();
        for (int call = 0; call < 5; ++call) {
            try {
                switch (call) {
                case 0: runTask(bucket.createSignedUrl(path, 60)); break;
                case 1: runTask(bucket.download(path)); break;
                case 2: runTask(bucket.upload(path, "X")); break;
                case 3: runTask(bucket.update(path, "X")); break;
                // One bad path refuses the whole list, so "fine.jpg" is not sent for removal
                // either.
                case 4: runTask(bucket.remove({"fine.jpg", path})); break;
                }
                ADD_FAILURE() << "call " << call << " accepted " << path.toStdString();
            } catch (const StorageException &e) {
                EXPECT_TRUE(e.message().contains(QLatin1String("not a file name inside the bucket"))) << e.message().toStdString();
            }
        }
        EXPECT_TRUE(m_backend.requests().isEmpty()) << "nothing was sent for " << path.toStdString();
        // getPublicUrl reports a refused path by an empty address instead of an exception, so its
        // callers have to check for that.
        EXPECT_TRUE(bucket.getPublicUrl(path).isEmpty()) << path.toStdString();
    }
    // Duplicate and edge slashes are only spelling: the object is the same.
    runTask(bucket.upload("/ids//front.jpg/", "X"));
    // "/ids//front.jpg/" keeps just the segments "ids" and "front.jpg".
    EXPECT_EQ(m_backend.requests().last().path, "/storage/v1/object/kyc-documents/ids/front.jpg");
    // Dots inside a name are ordinary characters.
    runTask(bucket.upload("ids/..front...jpg", "X"));
    // Only a segment that is exactly "." or ".." counts as a dot segment.
    EXPECT_EQ(runTask(bucket.download("ids/..front...jpg")), "X");
}

TEST_F(StorageFunctionsTest, StoredAddressWithEncodedDotSegmentsIsNotSigned)
{
    // A stored document address naming another bucket through %2E%2E segments.
    const QString stored = m_backend.url()
        + QStringLiteral("/storage/v1/object/public/kyc-documents/%2E%2E/exporter-compliance-documents/contract.pdf");
    // "%2E%2E" decodes to "..", which would lead from kyc-documents into the other bucket, so no
    // object name is given.
    EXPECT_EQ(KycDocuments::objectNameFromAddress(stored), std::nullopt);
    m_backend.clearRequests();
    runTask(KycDocuments::viewAddress(stored));
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/storage/v1/object/sign")).isEmpty());
    // The plain address of a KYC object still is.
    EXPECT_EQ(KycDocuments::objectNameFromAddress(m_backend.url() + "/storage/v1/object/public/kyc-documents/ids/a%20b.jpg"),
              std::optional<QString>(QStringLiteral("ids/a b.jpg")));
}

} // namespace
