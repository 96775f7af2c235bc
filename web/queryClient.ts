import { MutationCache, QueryCache, QueryClient } from "@tanstack/react-query";
import { noteRequestFailure } from "./auth/sessionExpiry";

export const queryClient = new QueryClient({
  defaultOptions: { queries: { retry: 1, refetchOnWindowFocus: false } },
  // A refused login shows as such, not as empty screens.
  queryCache: new QueryCache({ onError: (error) => void noteRequestFailure(error) }),
  mutationCache: new MutationCache({ onError: (error) => void noteRequestFailure(error) }),
});
