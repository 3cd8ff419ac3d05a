namespace host { int placeholder = 0; }
