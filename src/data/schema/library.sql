-- The library file (SQLite): categories and materials, style folders and styles.
-- Read by the program (LibrarySchema) and by tools/make_library.py for the bundled library.
CREATE TABLE Material (ID INTEGER PRIMARY KEY AUTOINCREMENT, Pid INTEGER NOT NULL DEFAULT 0,
  Name TEXT NOT NULL DEFAULT '', Tid INTEGER NOT NULL DEFAULT 0, OLE BLOB, IsSel BOOLEAN NOT NULL DEFAULT 0);
CREATE TABLE Template (ID INTEGER PRIMARY KEY AUTOINCREMENT, Pid INTEGER NOT NULL DEFAULT 0,
  Name TEXT NOT NULL DEFAULT '', Tid INTEGER NOT NULL DEFAULT 0, OLE BLOB);
