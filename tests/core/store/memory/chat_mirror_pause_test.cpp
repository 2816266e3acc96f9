// The test pause of placeholder erasures: taken once under the lock, waited on without it, so other
// operations run meanwhile and the removal that follows sees them.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "memory_fixture.hpp"
#include "ruk/core/store/chat_mirror_store.hpp"
#include "ruk/core/store/memory/memory_chat_mirror_store.hpp"

namespace ruk::store::memory::testing {
namespace {

struct ErasurePauseTest : MemoryStoreTest {
  ChatMirrorStore& mirror = *stores.chat_mirror_store;
  const MessageRef m1{"c", "m1"}, m2{"c", "m2"};
};

TEST_F(ErasurePauseTest, OtherOperationsRunWhileTheErasureWaits) {
  ASSERT_TRUE(mirror.put_placeholder_message("o", "p", m1));
  ErasurePauseControl pause = arm_erasure_pause_for_testing(*store);
  const std::vector<MessageRef> erased{m1, m2};
  std::jthread erasure([&] { ASSERT_TRUE(mirror.record_placeholder_erasure("o", "p", {"pseudo", 2}, erased)); });
  pause.started.wait();
  // The erasure holds no lock while it waits: these complete, and the removal below sees m2.
  ASSERT_TRUE(mirror.put_placeholder_message("o", "p", m2));
  EXPECT_FALSE(mirror.get_placeholder_erasure("o", "p")->has_value());
  pause.resume.set_value();
  erasure.join();
  EXPECT_TRUE(mirror.list_placeholder_messages("o", "p")->empty());
  EXPECT_EQ(**mirror.get_placeholder_erasure("o", "p"), (PlaceholderErasure{"pseudo", 2}));

  // The pause fired once: the next erasure runs straight through.
  ASSERT_TRUE(mirror.record_placeholder_erasure("o", "p", {"pseudo", 3}, {}));
  EXPECT_EQ((*mirror.get_placeholder_erasure("o", "p"))->erased, 3u);
}

TEST_F(ErasurePauseTest, ADroppedResumeLetsTheErasureGoOn) {
  ErasurePauseControl pause = arm_erasure_pause_for_testing(*store);
  std::jthread erasure([&] { ASSERT_TRUE(mirror.record_placeholder_erasure("o", "p", {"pseudo", 0}, {})); });
  pause.started.wait();
  { std::promise<void> dropped = std::move(pause.resume); }
  erasure.join();
  EXPECT_TRUE(mirror.get_placeholder_erasure("o", "p")->has_value());
}

}  // namespace
}  // namespace ruk::store::memory::testing
