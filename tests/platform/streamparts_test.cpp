// A stream written in parts: the bytes written and the jobs' output come
// out in the order they were given, on another thread; a job that fails
// fails the whole stream.

#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/streamparts.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QDir>

#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace {

struct TCounter final : platform::TSharedPart {
    int value = 0;
};

TEST(StreamPartsTest, TheJobsWriteInTheirPlacesLaterAndTheirFailureFailsTheStream)
{
    testsupport::TempFolder folder;
    platform::TStreamParts parts(folder.Path());
    {
        platform::BinaryWriter writer(parts);
        writer.WriteU8(1);
        // Two places of the stream share what one of them made.
        auto made = std::make_shared<TCounter>();
        parts.Shared(QStringLiteral("store")) = made;
        for (int place = 0; place < 2; ++place) {
            EXPECT_EQ(parts.Shared(QStringLiteral("store")), made);
            parts.AddLater([made](platform::BinaryWriter& out) { out.WriteU8(std::uint8_t(10 + ++made->value)); });
        }
        writer.WriteBytes(QByteArray("ab"));
        parts.AddLater([](platform::BinaryWriter&) {});
    }
    platform::TLaterStream later = parts.Finish();

    QByteArray bytes;
    QBuffer target(&bytes);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    std::async(std::launch::async, [&] { later.WriteTo(target); }).get();
    EXPECT_EQ(bytes, QByteArray("\x01\x0b\x0c" "ab", 5));
    // Written, the parts are gone.
    EXPECT_TRUE(QDir(folder.Path()).entryList(QDir::Files).isEmpty());

    testsupport::TempFolder failing;
    platform::TStreamParts broken(failing.Path());
    {
        platform::BinaryWriter writer(broken);
        writer.WriteU8(1);
        broken.AddLater([](platform::BinaryWriter&) { throw platform::EInOutError(QStringLiteral("voll")); });
        writer.WriteU8(2);
    }
    platform::TLaterStream fails = broken.Finish();
    QBuffer elsewhere;
    ASSERT_TRUE(elsewhere.open(QIODevice::WriteOnly));
    EXPECT_THROW(fails.WriteTo(elsewhere), platform::EInOutError);
}

} // namespace
