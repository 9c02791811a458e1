import { base64ToBytes, type HttpResponse } from "@velorn/shared";
import { useEffect, useState } from "react";

/** A temporary URL of the response's bytes while `wanted`; released when the response changes or the view goes away. */
export function useImageUrl(response: HttpResponse, mediaType: string, wanted: boolean): string | null {
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    if (!wanted) return;
    const made = URL.createObjectURL(new Blob([base64ToBytes(response.bodyBase64) as BlobPart], { type: mediaType }));
    setUrl(made);
    return () => {
      URL.revokeObjectURL(made);
      setUrl(null);
    };
  }, [response, mediaType, wanted]);
  return url;
}
