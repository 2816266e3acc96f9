-- Text extracted from file versions for the search index.
CREATE TABLE search_text (
  organisation_id TEXT NOT NULL,
  file_id TEXT NOT NULL,
  version_id TEXT NOT NULL,
  text TEXT NOT NULL,
  PRIMARY KEY (organisation_id, file_id, version_id)
);
