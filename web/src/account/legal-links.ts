/** The legal pages sign-up links to, opened in the system browser. */
export const LEGAL_LINKS = {
  terms: "https://velorn.app/legal/terms",
  userAgreement: "https://velorn.app/legal/user-agreement",
  privacy: "https://velorn.app/legal/privacy",
} as const;
