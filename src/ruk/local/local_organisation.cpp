#include "ruk/local/local_organisation.hpp"

#include "ruk/api/http/router.hpp"
#include "ruk/base/private_files.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/agent/agent_turn.hpp"
#include "ruk/core/agent/store_turn_environment.hpp"
#include "ruk/core/blob/fs_blob_store.hpp"
#include "ruk/core/blob/memory_blob_store.hpp"
#include "ruk/core/domain/release_gate.hpp"
#include "ruk/core/events/live_event_bus.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/jobs/job_worker.hpp"
#include "ruk/core/jobs/memory_job_transport.hpp"
#include "ruk/core/relay/event_relay.hpp"
#include "ruk/core/search/index_rebuild.hpp"
#include "ruk/core/search/search_indexer.hpp"
#include "ruk/core/store/memory/memory_bundle.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/sqlite/sqlite_bundle.hpp"
#include "ruk/core/vault/vault.hpp"
#include "ruk/index/index_registry.hpp"
#include "ruk/local/deletion_sweeper.hpp"
#include "ruk/local/file_space_guard.hpp"
#include "ruk/local/job_kinds.hpp"
#include "ruk/core/files/purge.hpp"
#include "ruk/core/images/image_reclaim.hpp"
#include "ruk/local/local_event_handler.hpp"
#include "ruk/local/local_files.hpp"
#include "ruk/local/local_router.hpp"
#include "ruk/local/local_stores.hpp"
#include "ruk/local/model_client_slot.hpp"
#include "ruk/local/search_index_upkeep.hpp"
#include "ruk/local/server_config.hpp"
#include "ruk/local/space_services.hpp"
#include "ruk/local/startup_repairs.hpp"
#include "ruk/local/text_extraction.hpp"

namespace ruk::local {

namespace {

// The environment as the vault reads it: a setting that is blank counts as unset.
EnvLookup ignoring_blank(EnvLookup env) {
  return [env = std::move(env)](std::string_view name) -> std::optional<std::string> {
    auto value = env(name);
    if (!value || !is_valid_utf8(*value) || trim_unicode_whitespace(*value).empty()) return std::nullopt;
    return value;
  };
}

// The blob store: files under the data directory (clearing what interrupted writes left), or memory.
Result<std::shared_ptr<blob::BlobStore>, StartError> open_blobs(const std::optional<std::filesystem::path>& data_dir,
                                                                std::shared_ptr<blob::FsBlobStore>& on_disk) {
  if (!data_dir) return std::shared_ptr<blob::BlobStore>(std::make_shared<blob::MemoryBlobStore>());
  auto opened = blob::open_fs_blob_store(*data_dir);
  if (!opened) return fail(StartError{opened.error(), {}});
  on_disk = *opened;
  return std::shared_ptr<blob::BlobStore>(on_disk);
}

relay::RelaySettings relay_over(std::shared_ptr<store::OutboxStore> outbox,
                                std::shared_ptr<relay::FileScanHandler> handler) {
  relay::RelaySettings settings;
  settings.outbox = std::move(outbox);
  settings.handler = std::move(handler);
  return settings;
}

}  // namespace

LocalOrganisation::~LocalOrganisation() {
  shutdown_.request_stop();
  background_.clear();  // joins the worker, the relays and the sweeper
}

identity::LocalSession LocalOrganisation::cached_session() const {
  std::lock_guard lock(session_mutex_);
  return session_;
}

Result<std::string, api::ApiError> LocalOrganisation::authorization(Instant now) {
  std::lock_guard lock(session_mutex_);
  if (now.since(session_.issued_at) > kSessionRenewalAge) {
    auto renewed = identity::issue_local_session(*identity_, owner_user_, organisation_);
    if (!renewed) return fail(api::new_api_error(500, "internal", "an internal error occurred"));
    session_ = std::move(*renewed);
  }
  return session_.authorization;
}

Result<std::shared_ptr<LocalOrganisation>, StartError> open_local_organisation(LocalStartOptions options) {
  auto config = std::make_shared<api::ServerConfig>(local_server_config());
  const auto& data_dir = options.data_dir;
  if (data_dir) {
    if (auto ec = create_private_directories(*data_dir))
      return fail(StartError{"creating " + data_dir->string() + ": " + ec.message(), {}});
  }

  std::shared_ptr<blob::FsBlobStore> blobs_on_disk;
  auto blobs = RUK_TRY(open_blobs(data_dir, blobs_on_disk));
  auto stores = RUK_TRY(open_local_stores(data_dir, options.clock));

  auto transport = std::make_shared<jobs::MemoryJobTransport>();
  auto queue = std::make_shared<jobs::JobQueue>(jobs::JobQueue{stores.bundle.job_store, transport});

  auto keys = api::installation_keys_for(*config, ignoring_blank(options.env));
  if (!keys) return fail(StartError{keys.error(), {}});

  api::AppState state;
  state.core.config = config;
  state.core.stores = stores.bundle;
  state.core.data_keys = keys->vault;
  state.core.jobs = queue;
  state.core.token_cipher = keys->system_cipher;
  state.core.mail_worker_keys = keys->mail_worker;
  state.core.files.blobs = blobs;
  state.core.live = std::make_shared<events::LiveEventBus>();
  auto file_service = local_file_service(state, options.clock);
  state.core.file_service = file_service;
  state.release_gate = std::make_shared<domain::ReleaseGate>(
      domain::ConversationFeatureSettings{config->conversations_people_enabled, config->conversations_channels_enabled,
                                          config->conversations_asks_enabled, config->conversations_mirror_enabled},
      stores.bundle.release_gate_store, options.clock);

  // Searches go to a search service when one is configured, and to the data directory's own
  // index whenever there is one.
  if (auto service = options.env("RUK_SEARCH_SERVICE_URL"); service && !service->empty())
    state.core.search = std::make_shared<search::RemoteSearchIndex>(*service, options.env("RUK_SEARCH_SERVICE_TOKEN"));
  if (data_dir) {
    auto registry = index::open_index_registry(*data_dir / "search");
    if (!registry) return fail(StartError{registry.error().message(), {}});
    state.core.search_index = *registry;
    state.core.search = std::make_shared<search::LocalSearchIndex>(*registry);
  }

  auto organisation = std::make_shared<LocalOrganisation>();
  organisation->shutdown_ = state.shutdown;
  const std::stop_token stop = state.shutdown.get_token();

  const domain::SpaceServices space_services = local_space_services(state, options.clock);
  // The file operations pass the spaces' own guard; nothing has used them yet.
  file_service->spaces = domain_file_space_guard(std::make_shared<const domain::SpaceServices>(space_services));
  if (data_dir) {
    RUK_CHECK(run_startup_repairs({stores.sqlite, queue.get(), blobs_on_disk, options.neighbours.backfill}));
    auto deletion = options.neighbours.space_deletion ? options.neighbours.space_deletion
                                                      : domain_space_deletion(space_services);
    organisation->background_.emplace_back(
        [sweeper = std::make_shared<DeletionSweeper>(stores.bundle, stores.sqlite, std::move(deletion), options.clock),
         stop] { sweeper->run(stop); });
  }

  // Job kinds, then the worker and the relays. Agent turns run on the model client slot.
  organisation->model_client_ = std::make_shared<ModelClientSlot>();
  jobs::BuiltinHandlerServices services;
  agent::StoreTurnEnvironmentOptions turn_options;
  turn_options.stores = stores.bundle;
  turn_options.client = organisation->model_client_;
  turn_options.web = std::make_shared<const agent::WebAccess>();
  turn_options.release_gate = state.release_gate;
  turn_options.ai_settings.models = config->models;
  turn_options.ai_settings.provider_for_model = provider_for_model;
  turn_options.jobs = queue;
  turn_options.clock = options.clock;
  auto turns = std::make_shared<agent::AgentTurnJobs>(
      std::make_shared<agent::StoreTurnEnvironment>(std::move(turn_options)));
  services.agent = turns;
  services.conversation_queue = turns;
  services.trash = files::trash_purging(file_service);
  if (state.core.search_index)
    services.extraction = std::make_shared<LocalTextExtraction>(stores.bundle, blobs, options.neighbours.text_extractor);
  jobs::WorkerSettings worker;
  worker.handlers = local_job_handlers(services);
  // Retired logos and avatars are removed once due and unused.
  images::ImageServices image_services;
  image_services.blobs = blobs;
  image_services.jobs = queue;
  image_services.local_organisation = config->local_organisation;
  image_services.clock = options.clock;
  for (auto kind : {images::ImageKind::kLogo, images::ImageKind::kAvatar}) {
    (void)jobs::register_job_handler(worker.handlers,
                                     kind == images::ImageKind::kLogo ? "images.reclaim" : "images.reclaim_avatar",
                                     std::make_shared<images::ImageReclaimHandler>(kind, stores.bundle, image_services));
  }
  for (const auto& [kind, handler] : worker.handlers) (void)transport->advertise_kind(kind);
  worker.store = stores.bundle.job_store;
  worker.transport = transport;
  worker.clock = options.clock;
  organisation->background_.emplace_back([worker = std::move(worker), stop]() mutable {
    (void)jobs::job_worker_loop(std::move(worker), stop);
  });
  std::shared_ptr<relay::FileScanHandler> event_handler = options.neighbours.events;
  if (!event_handler) {
    // The index follows the events: a file's documents are rewritten as it changes, and the text
    // of a new version is asked of its extraction job.
    std::optional<files::SearchUpkeep> upkeep;
    if (state.core.search_index) upkeep = local_search_upkeep(file_service, stores.bundle, state.core.search_index, queue);
    event_handler = std::make_shared<LocalEventHandler>(file_service, state.core.live, std::move(upkeep));
  }
  auto relay_outbox = [&](std::shared_ptr<store::OutboxStore> outbox, std::optional<relay::BackfillContext> backfill) {
    auto settings = relay_over(std::move(outbox), event_handler);
    settings.backfill = std::move(backfill);
    organisation->background_.emplace_back(
        [relay = std::make_shared<relay::EventRelay>(std::move(settings)), stop] { relay->run(stop); });
  };
  // The relay of the organisation's own outbox first rebuilds the indexes the checkpoint asks for.
  std::optional<relay::BackfillContext> rebuild;
  if (state.core.search_index) {
    auto rebuilder = std::make_shared<search::RegistryRebuild>(
        search::RebuildServices{stores.bundle, queue, nullptr}, state.core.search_index);
    rebuild = relay::BackfillContext{
        rebuilder, [organisations = stores.bundle.organisation_store](const store::PageRequest& page) {
          return organisations->list_organisations(page);
        }};
  }
  relay_outbox(stores.bundle.outbox_store, std::move(rebuild));
  // The areas kept in memory record their events in the memory store's own outbox.
  if (stores.sqlite) relay_outbox(store::memory::memory_bundle(stores.memory).outbox_store, std::nullopt);

  // The organisation, its owner and the owner's session.
  auto owner = RUK_TRY(ensure_local_owner(space_services, options.env));
  auto identity = local_identity_context(state, options.clock);
  auto session = identity::issue_local_session(*identity, owner.user, owner.organisation);
  if (!session) return fail(StartError{identity::auth_error_text(session.error()), {}});

  auto server = build_local_server(std::move(state), identity);
  organisation->router_ = std::move(server.router);
  organisation->services_ = std::move(server.state);
  organisation->identity_ = std::move(identity);
  organisation->session_ = std::move(*session);
  organisation->owner_ = {owner.organisation.id, owner.default_space_id, owner.user.id, owner.subject};
  organisation->owner_user_ = std::move(owner.user);
  organisation->organisation_ = std::move(owner.organisation);
  organisation->transport_ = transport;
  install_model_client(*transport, *organisation->model_client_, std::move(options.model_client));
  return organisation;
}

}  // namespace ruk::local
