// The store contract suites, run against the SQLite store.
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
#include "sqlite/sqlite_harness.hpp"

namespace ruk::store::testing {

INSTANTIATE_TYPED_TEST_SUITE_P(Sqlite, OrganisationUserContract, SqliteFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(Sqlite, SessionContract, SqliteFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(Sqlite, ConversationContract, SqliteFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(Sqlite, JobContract, SqliteFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(Sqlite, OutboxLeaseContract, SqliteFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(Sqlite, PeopleContentContract, SqliteFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(Sqlite, WorkspaceContract, SqliteFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(Sqlite, ConversationUxContract, SqliteFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(Sqlite, FileContract, SqliteFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(Sqlite, ChannelContract, SqliteFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(Sqlite, AskContract, SqliteFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(Sqlite, ChatMirrorContract, SqliteFactory);

}  // namespace ruk::store::testing
