-- A project file (SQLite): the index of folders and briefings, and the overview entries.
-- Read by the program (ProjectSchema) and by tools/make_library.py for the project template.
CREATE TABLE JdIndex (ID INTEGER PRIMARY KEY AUTOINCREMENT, Pid INTEGER NOT NULL DEFAULT 0,
  Name TEXT NOT NULL DEFAULT '', Tid INTEGER NOT NULL DEFAULT 0, OLE BLOB);
CREATE TABLE GcInfo (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT NOT NULL DEFAULT '',
  Sign TEXT NOT NULL DEFAULT '', Value TEXT DEFAULT '');
