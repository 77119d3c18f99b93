#include "support/backend_fixture.h"

#include "platform/backend/backend_errors.h"
#include "platform/backend/supabase_functions.h"
#include "platform/backend/supabase_storage.h"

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
        runTask(bucket.upload("plots/a b.png", "X"));
        ADD_FAILURE();
    } catch (const StorageException &e) {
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
    EXPECT_EQ(runTask(bucket.remove({"plots/a b.png", "none.png"})).size(), 1);
    EXPECT_TRUE(m_backend.objects().isEmpty());
    EXPECT_THROW(runTask(bucket.download("plots/a b.png")), StorageException);
}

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

} // namespace
