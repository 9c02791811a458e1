/**
 * Takes an OAuth 2.0 callback link of a request; answers true when the link was one.
 * Request authorisation arrives with the request pipeline, so no link is taken yet.
 */
export async function handleOAuth2DeepLink(_url: string): Promise<boolean> {
  return false;
}
