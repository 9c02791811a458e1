export { recoveryFile } from "@velorn/shared";

/** The texts of the encryption screens and of the Encryption settings. */
export const encryptionTexts = {
  setup: {
    title: "Protect your data",
    intro:
      "Your collections are encrypted on this device before they're uploaded. Not even Velorn can read them. Choose an Encryption Passphrase — you'll need it when you sign in on a new device.",
    passphrase: "Encryption passphrase",
    confirm: "Confirm passphrase",
    continue: "Continue",
    securing: "Securing your keys…",
    rules: { length: "At least 12 characters", differs: "Different from your account password", match: "Passphrases match" },
    signOutTitle: "Sign out now?",
    signOutMessage: "Encryption isn't set up yet: what you entered here is discarded, and you set it up the next time you sign in.",
  },
  recovery: {
    title: "Save your Recovery Key",
    warning: "If you forget your passphrase, this Recovery Key is the only way to get your data back. We can't recover it for you.",
    copy: "Copy",
    copied: "Recovery Key copied",
    save: "Save as text file",
    saved: "Recovery Key saved",
    fileName: "Velorn-Recovery-Key.txt",
    ack: "I have saved my Recovery Key somewhere safe",
    continue: "Continue",
    copyFailed: "Couldn't copy to the clipboard",
    saveFailed: "Couldn't save the file",
  },
  confirm: {
    title: "Confirm your Recovery Key",
    intro: "Enter these words from your Recovery Key to make sure you saved it correctly.",
    word: (n: number) => `Word #${n}`,
    finish: "Finish setup",
    mismatch: "That word doesn't match your Recovery Key.",
  },
  unlock: {
    title: "Unlock your data",
    intro: "Enter your Encryption Passphrase to unlock your workspaces on this device.",
    passphrase: "Encryption passphrase",
    submit: "Unlock",
    wrong: "That passphrase is incorrect.",
    useRecovery: "Use Recovery Key",
    signOut: "Sign out",
  },
  recover: {
    title: "Use your Recovery Key",
    intro: "Enter the 24 words of your Recovery Key. You can paste them all into any box.",
    continue: "Continue",
    invalid: "This Recovery Key is not valid.",
    newTitle: "Choose a new passphrase",
    newIntro: "You'll use this passphrase to unlock your data from now on.",
    finish: "Save passphrase",
    back: "Back to unlock",
  },
  security: {
    title: "Encryption",
    changeTitle: "Change encryption passphrase",
    changeIntro: "Your data is not re-encrypted; only the way your key is protected changes.",
    current: "Current passphrase",
    next: "New passphrase",
    confirm: "Confirm new passphrase",
    change: "Change passphrase",
    changed: "Encryption passphrase changed",
    regenTitle: "Regenerate Recovery Key",
    regenIntro: "Creates a new Recovery Key. Your old one will stop working.",
    regen: "Regenerate Recovery Key",
    regenDone: "New Recovery Key saved",
    cancel: "Cancel",
  },
} as const;

/** The word positions (from 1) asked back after a Recovery Key is shown. */
export const RECOVERY_CONFIRM_WORDS: readonly number[] = [3, 11, 20];
