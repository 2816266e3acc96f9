// The shared store contract suites, run against the memory store.
#include "contract/ask_contract.hpp"
#include "contract/channel_contract.hpp"
#include "contract/chat_mirror_contract.hpp"
#include "contract/conversation_contract.hpp"
#include "contract/conversation_ux_contract.hpp"
#include "contract/file_contract.hpp"
#include "contract/job_contract.hpp"
#include "contract/organisation_user_contract.hpp"
#include "contract/outbox_lease_contract.hpp"
#include "contract/people_content_contract.hpp"
#include "contract/session_contract.hpp"
#include "contract/workspace_contract.hpp"
#include "memory/memory_harness.hpp"

namespace ruk::store::testing {

INSTANTIATE_TYPED_TEST_SUITE_P(Memory, OrganisationUserContract, MemoryFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(Memory, ConversationContract, MemoryFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(Memory, WorkspaceContract, MemoryFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(Memory, JobContract, MemoryFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(Memory, SessionContract, MemoryFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(Memory, OutboxLeaseContract, MemoryFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(Memory, PeopleContentContract, MemoryFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(Memory, ConversationUxContract, MemoryFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(Memory, FileContract, MemoryFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(Memory, ChannelContract, MemoryFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(Memory, AskContract, MemoryFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(Memory, ChatMirrorContract, MemoryFactory);

}  // namespace ruk::store::testing
