-- A project's search index, a cache in the user's cache folder (SQLite FTS5). The cache is
-- rebuilt, never migrated: SearchIndex's schema version changes with this file.
CREATE TABLE entry (id INTEGER PRIMARY KEY, length INTEGER NOT NULL, hash BLOB NOT NULL);
-- Trigrams without positions: a third of the size with positions; a word's trigrams give
-- candidates, which the search checks against the text.
CREATE VIRTUAL TABLE body USING fts5(name, text, tokenize='trigram', detail=none, columnsize=0);
-- Single characters and pairs, for words too short for trigrams; the text is in body, so
-- this keeps only the index.
CREATE VIRTUAL TABLE pairs USING fts5(tokens, content='', detail=none, columnsize=0, tokenize='ascii');
