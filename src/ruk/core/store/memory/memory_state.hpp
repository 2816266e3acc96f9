// Everything the memory store keeps: one value per area and the fault switches. Owned by the
// MemoryStore and reached only under its mutex.
#pragma once

#include "ruk/core/store/memory/fault_switches.hpp"
#include "ruk/core/store/memory/state/channel_state.hpp"
#include "ruk/core/store/memory/state/chat_mirror_state.hpp"
#include "ruk/core/store/memory/state/conversation_state.hpp"
#include "ruk/core/store/memory/state/conversation_ux_state.hpp"
#include "ruk/core/store/memory/state/file_state.hpp"
#include "ruk/core/store/memory/state/job_state.hpp"
#include "ruk/core/store/memory/state/key_state.hpp"
#include "ruk/core/store/memory/state/organisation_state.hpp"
#include "ruk/core/store/memory/state/outbox_state.hpp"
#include "ruk/core/store/memory/state/people_state.hpp"
#include "ruk/core/store/memory/state/presence_state.hpp"
#include "ruk/core/store/memory/state/turn_state.hpp"
#include "ruk/core/store/memory/state/workspace_state.hpp"

namespace ruk::store::memory {

struct MemoryState {
  OrganisationState organisations;
  SignInState sign_in;
  WorkspaceState workspaces;
  ConversationState conversations;
  ConversationUxState conversation_ux;
  FileState files;
  PeopleState people;
  ChannelState channels;
  AskState asks;
  PushState push;
  LedgerState ledger;
  JobState jobs;
  OutboxState outbox;
  TurnState turns;
  PresenceState presence;
  ReleaseGateState release_gates;
  ChatState chat;
  ChatMirrorState chat_mirror;
  ServiceIdentityState service_identities;
  ModelCredentialState model_credentials;
  VaultState vault;
  FaultSwitches faults;
};

}  // namespace ruk::store::memory
