// Start-up of the page: the demo document until the stored one is read, the
// handlers that live outside the pages, the clock, then `init`. The script is
// the last element of the page, so every element bound here exists.

state = seed();

bindDialogButtons();
$("#backupBtn").addEventListener("click", backup);
$("#restoreInput").addEventListener("change", restoreFromFile);
bindAuthTabs();
bindRegistration();
bindLogin();
bindLogout();
bindShellControls();
bindListPrinting();
startClock();
// Kept so that anything needing a finished start-up can wait for it.
const startup = init();
