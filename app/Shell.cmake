# Settings, controller, connection, progress dialog: built with the application shell.
