/**
 * How two members check a key: each reads out what their own app shows, through something other than
 * this app and its server, which is exactly what could have swapped the key.
 */
const OUT_OF_BAND = "over a call or in person";

export const theirSafetyCodeAdvice = `Compare it with theirs to check nobody swapped the encryption key: ask them to read out the code their app shows for them, ${OUT_OF_BAND}.`;

export const ownSafetyCodeAdvice = `Compare it with what others see for you to check nobody swapped the encryption key: read it out to them ${OUT_OF_BAND}.`;

export const waitingSafetyCodeAdvice = `The owner or admin who lets you in sees a code for you. Read this one out to them ${OUT_OF_BAND}: if the two differ, someone swapped the encryption key and they shouldn't let you in.`;
